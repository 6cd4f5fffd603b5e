#include "corvel_service.h"

int main() {
    return corvelService_main();
}
