import com.talvane.server.talvanekiro.TalvaneMobileAccessoryServiceImpl;
import kirotest.Recorder;

/**
 * The accessory service's side of the JNI bridge, as the managed service drives it: load the
 * bridge (its JNI_OnLoad binds the natives of every service class), initialise it, register a
 * client with the accessory stack, send one block, and wait for the stack's confirmation to come
 * back on the bridge's callback thread.
 *
 * Usage: java -cp CLASSES KiroServiceDemo /path/to/libkiroservice_jni.so
 */
public final class KiroServiceDemo {
    private static final int HANDLE = 0x0101;

    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: KiroServiceDemo BRIDGE_LIBRARY");
            System.exit(2);
        }
        System.load(args[0]);
        TalvaneMobileAccessoryServiceImpl.classInitNative();
        TalvaneMobileAccessoryServiceImpl service = TalvaneMobileAccessoryServiceImpl.getInstance();
        if (!service.initNative()) {
            fail("initNative failed");
        }
        int client = service.registerClientNative();
        byte[] block = "hello, accessory".getBytes("UTF-8");
        int tag = service.writeDataNative(client, HANDLE, 0, 0, block, false, false);
        System.out.printf("managed -> native: writeDataNative(client %d, handle 0x%04x, %d bytes) = tag %d%n",
                client, HANDLE, block.length, tag);
        if (tag < 0) {
            fail("the stack refused the block");
        }

        for (;;) {
            String call = Recorder.next(5000);
            if (call == null) {
                fail("no dataSentCallback within 5 s");
            }
            if (call.startsWith("dataSentCallback")) {
                System.out.printf("native -> managed: %s on thread \"%s\"%n", call, Recorder.lastThread());
                break;
            }
        }
        System.exit(0);
    }

    private static void fail(String why) {
        System.err.println("KiroServiceDemo: " + why);
        System.exit(1);
    }
}
