#pragma once
#include "ChainedBlocks.h"

#include <cstddef>

// The one interface of every block cipher of the library.
//
// A cipher object is built from its key, for one direction, and then transforms whole blocks one
// at a time (electronic code book use): GetBlockSize bytes in, the same number out; or a buffer
// of whole blocks in cipher block chaining, in one call. There is no filling of a partial block;
// callers cut their data into blocks. The key schedule is built in the constructor, never changes, and is overwritten
// with zero bytes when the object is destroyed.

// The direction flag of the cipher bases.
enum CipherDirection
{
    ENCRYPTION = 0,
    DECRYPTION = 1
};

class BlockTransformation
{
public:
    virtual ~BlockTransformation() {}

    // Reads one block from inBlock and writes the transformed block to outBlock; the two may be
    // the same buffer.
    virtual void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const = 0;
    // The same with the result written over the input.
    virtual void TransformBlockInPlace(unsigned char* inoutBlock) const = 0;
    virtual unsigned int GetBlockSize() const = 0;

    // Cipher block chaining over length bytes in place (a whole number of blocks; bytes past the
    // last whole block stay as they are). chain holds the initialisation vector on entry and the
    // last cipher block on return, so that a long text can be fed in parts. EncipherChain is for
    // an object built to encipher, DecipherChain for one built to decipher. Every cipher of the
    // library runs its own rounds over the buffer, without a call through this interface per
    // block; these forms are what a cipher without its own does.
    virtual void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
    {
        CryptoChain::Encipher(GetBlockSize(), data, length, chain, [this](unsigned char* p) { TransformBlockInPlace(p); });
    }
    virtual void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
    {
        CryptoChain::Decipher(GetBlockSize(), data, length, chain, [this](unsigned char* p) { TransformBlockInPlace(p); });
    }

protected:
    BlockTransformation() {}
    BlockTransformation(const BlockTransformation&) = delete;
    BlockTransformation& operator=(const BlockTransformation&) = delete;
};
