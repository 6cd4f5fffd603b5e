/* The accessory kit's C interface from a C program built against the installed files: its
 * headers compile as C and its OS layer links under the names it documents. */
#include <ak/ak_os.h>
#include <ak/zelAK_client.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    OSList_t list = OSList_Init();
    char* text = OSHeap_Malloc(8);
    if (list == NULL || text == NULL) return 1;
    strcpy(text, "peer");
    if (OSList_Add(list, text) != 1 || OSList_Get(list) != text) return 1;
    OSList_Deinit(list); /* frees text */
    printf("kit_consumer: OS layer works\n");
    return 0;
}
