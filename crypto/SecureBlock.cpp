/*
 * Writes zeros bytewise through a volatile pointer, which keeps the stores.
 */
#include "SecureBlock.h"

void WipeMemory(void* p, size_t size)
{
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
    while (size--)
        *bytes++ = 0;
}
