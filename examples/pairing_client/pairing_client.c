/*
 * A pairing client: connects to the pairing service, sends it one message, and leaves by simply
 * exiting — the service notices the client's death and releases its registration with the core.
 *
 * Usage: pairing_client [TEXT]
 */
#include <stdio.h>
#include <string.h>

#include "corvel_osal.h"

static void onServerGone(corvelOsal_status_t status) {
    printf("pairing_client: the pairing service went away (status %d)\n", status);
}

static void onMessage(corvelOsal_serializer_t* message) {
    printf("pairing_client: %u bytes from the service\n", corvelOsal_serializerSize(message));
    /* Messages handed to the callback are ours to release. */
    corvelOsal_serializerDeinit(message);
}

int main(int argc, char** argv) {
    const char* text = argc > 1 ? argv[1] : "hello, corvel";
    corvelOsal_ipcClientCallbacks_t callbacks = {onServerGone, onMessage};

    corvelOsal_status_t status = corvelOsal_ipcClientInit(callbacks);
    if (status != CORVEL_OSAL_OK) {
        fprintf(stderr, "pairing_client: ipcClientInit failed: %d\n", status);
        return 1;
    }
    status = corvelOsal_ipcClientConnect();
    if (status != CORVEL_OSAL_OK) {
        fprintf(stderr, "pairing_client: cannot connect to the pairing service: %d\n", status);
        return 1;
    }
    printf("pairing_client: connected to \"com.talvane.corvel.CorvelService\"\n");

    corvelOsal_serializer_t message;
    corvelOsal_serializerInit(&message);
    status = corvelOsal_serializerAdd(&message, text, (uint32_t)strlen(text));
    if (status == CORVEL_OSAL_OK) status = corvelOsal_ipcClientSend(&message);
    printf("pairing_client: sent %u bytes \"%s\": status %d\n", message.next_add, text, status);
    corvelOsal_serializerDeinit(&message);
    return status == CORVEL_OSAL_OK ? 0 : 1;
}
