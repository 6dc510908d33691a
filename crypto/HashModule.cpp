/*
 * Digests one buffer in one call, after any bytes already added.
 */
#include "HashModule.h"

void HashModule::DigestOf(unsigned char* digest, const unsigned char* input, unsigned int length)
{
    AddData(input, length);
    TakeDigest(digest);
}
