// The smallest binder conversation: `hello_binder serve` registers "demo.hello" with the service
// manager and answers greetings; `hello_binder call NAME` looks the service up from another
// process and calls it.
#include <binder/Binder.h>
#include <binder/IInterface.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <unistd.h>
#include <utils/String8.h>

#include <cstdio>
#include <cstring>

using namespace android;

// Both processes run this same program, so the proxy and the service share one transaction code
// and one descriptor.
class IHello : public IInterface {
public:
    DECLARE_META_INTERFACE(Hello)
    enum { GREET = IBinder::FIRST_CALL_TRANSACTION };
    // Returns the greeting, or a transport error.
    virtual status_t greet(const String16& name, String16* greeting) = 0;
};

class BpHello : public BpInterface<IHello> {
public:
    explicit BpHello(const sp<IBinder>& remote) : BpInterface<IHello>(remote) {}
    // The token goes in first and the name second, which is the order Hello::onTransact reads them
    // in. After a transport error the reply is not read and `greeting` stays untouched.
    status_t greet(const String16& name, String16* greeting) override {
        Parcel data, reply;
        data.writeInterfaceToken(IHello::getInterfaceDescriptor());
        data.writeString16(name);
        status_t err = remote()->transact(GREET, data, &reply);
        return err != OK ? err : reply.readString16(greeting);
    }
};

// This descriptor is what the proxy writes as its token and what checkInterface compares on the
// serving side.
IMPLEMENT_META_INTERFACE(Hello, "demo.IHello")

class Hello : public BnInterface<IHello> {
public:
    status_t greet(const String16& name, String16* greeting) override {
        // The calling pid is that of the process whose transaction this thread is handling, so it
        // differs from getpid() when the call comes from another process.
        String8 text = String8::format("hello, %s, from pid %d (you are pid %d)", String8(name).string(),
                                       getpid(), IPCThreadState::self()->getCallingPid());
        *greeting = String16(text);
        return OK;
    }
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        // Codes other than GREET go to the base class, which answers the standard binder requests.
        if (code != GREET) return BBinder::onTransact(code, data, reply, flags);
        // The check also consumes the token, so it has to come before the name is read.
        if (!data.checkInterface(this)) return BAD_TYPE;
        String16 name, greeting;
        status_t err = data.readString16(&name);
        if (err == OK) err = greet(name, &greeting);
        return err != OK ? err : reply->writeString16(greeting);
    }
};

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) {
        status_t err = defaultServiceManager()->addService(String16("demo.hello"), new Hello());
        if (err != OK) {
            std::fprintf(stderr, "hello_binder: addService failed: %d\n", err);
            return 1;
        }
        std::printf("hello_binder: pid %d serves \"demo.hello\"\n", getpid());
        // Output to a pipe or file is buffered, and the process goes on to serve calls instead of
        // exiting, so the line would otherwise stay unseen.
        std::fflush(stdout);
        ProcessState::self()->startThreadPool();
        // The main thread serves calls too; returning from main instead would end the process and
        // its service.
        IPCThreadState::self()->joinThreadPool();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "call") == 0) {
        sp<IHello> hello;
        if (getService(String16("demo.hello"), &hello) != OK || hello == nullptr) {
            std::fprintf(stderr, "hello_binder: \"demo.hello\" is not registered\n");
            return 1;
        }
        String16 greeting;
        // An error can come from the transport or from onTransact, for example BAD_TYPE on a token
        // mismatch.
        status_t err = hello->greet(String16(argv[2]), &greeting);
        if (err != OK) {
            std::fprintf(stderr, "hello_binder: greet failed: %d\n", err);
            return 1;
        }
        std::printf("%s\n", String8(greeting).string());
        return 0;
    }
    std::fprintf(stderr, "usage: hello_binder serve | hello_binder call NAME\n");
    return 2;
}
