#pragma once
// The one interface of every block cipher of the library.
//
// A cipher object is built from its key, for one direction, and then transforms whole blocks one
// at a time (electronic code book use): GetBlockSize bytes in, the same number out. There is no
// chaining, no initialisation vector and no filling of a partial block; callers cut their data
// into blocks. The key schedule is built in the constructor, never changes, and is overwritten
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

protected:
    BlockTransformation() {}
    BlockTransformation(const BlockTransformation&) = delete;
    BlockTransformation& operator=(const BlockTransformation&) = delete;
};
