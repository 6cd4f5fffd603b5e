/* Built for the 32-bit ARM device only: the public records must have its exact sizes. */
#include <ak/AKClient.h>
#include <ak/AKClientProxy.h>
#include <ak/ak_os.h>
#include <ak/zelAK_client.h>
#include <ak/zelAK_types.h>

/* Pointers set the size of many records, so a 64-bit build has to stop here. */
AK_STATIC_ASSERT(sizeof(void*) == 4, "this check is compiled for the 32-bit device");
AK_STATIC_ASSERT(AK_ILP32, "the 32-bit offsets are asserted by the headers");
/* Sizes are in bytes with padding included; a field added to a record shows up here as a failed
   build. */
AK_CHECK_SIZE(OSTimer_t, 12);
AK_CHECK_SIZE(zelAK_peer_t, 180);
AK_CHECK_SIZE(zelAK_firmwareInfo_t, 1504);
AK_CHECK_SIZE(zelAK_discoveredPeer_t, 108);
AK_CHECK_SIZE(zelAK_data_t, 20);
AK_CHECK_SIZE(zelAK_manifest_t, 24);
AK_CHECK_SIZE(zelAK_metadata_t, 130);
AK_CHECK_SIZE(zelAK_manifestEntry_t, 156);
AK_CHECK_SIZE(zelAK_manifestOptions_t, 18);
AK_CHECK_SIZE(zelAK_checksum_t, 34);
AK_CHECK_SIZE(zelAK_manifestList_t, 8);
AK_CHECK_SIZE(zelAK_bulkData_t, 172);
AK_CHECK_SIZE(zelAK_discoveryFilter_t, 8);
AK_CHECK_SIZE(zelAK_segment_t, 96);
AK_CHECK_SIZE(zelAK_client_t, 104);
AK_CHECK_SIZE(AKClientProxy_message_t, 4116);
AK_CHECK_SIZE(AKClientProxy_t, 28);
/* At 180 bytes each, 22 records take 3960 bytes; 23 would take 4140, more than the whole 4116-byte
   message. */
AK_STATIC_ASSERT(AK_PEERS_PER_MESSAGE == 22, "22 peer records per payload");
AK_CHECK_SIZE(AKClient_callbacks_t, 40);
/* Offset 10 is not a multiple of 4, so data does not start on a word boundary. */
AK_CHECK_OFFSET(AKClient_data_t, data, 10);
