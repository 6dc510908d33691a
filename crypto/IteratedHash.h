#pragma once
// The buffering base of the message digests that work on 64-byte blocks (SHA-1, RIPEMD-160, MD5):
// it cuts the input into blocks, counts the message length in bits and closes the last block.
//
// A subclass supplies Restart (zero count, initial chaining words), HashDataBlock (compress one
// block given as 16 words in memory order) and TakeDigest (length block in its own word order,
// digest in its own byte order, then Restart). The buffers are wiped before they are released.
#include "HashModule.h"
#include "SecureBlock.h"

#include <cstdint>
#include <cstring>

template <class T>
class IteratedHash : public virtual HashModule
{
    static_assert(sizeof(T) == 4, "the digests work on 32-bit words");

public:
    enum { DATASIZE = 64 };

    void AddData(const unsigned char* input, unsigned int length) override;

    // Sets the bit count to zero and loads the algorithm's initial chaining words.
    virtual void Restart() = 0;

protected:
    explicit IteratedHash(unsigned int digestSize);

    // Compresses one 64-byte block into the chaining words.
    virtual void HashDataBlock(const T* block) = 0;

    // Closes the message: 0x80 after the buffered bytes, zero bytes up to byte 56 of the last
    // block (compressing an extra block when fewer than 8 bytes are left). The caller then writes
    // the bit count into bytes 56-63 and compresses the block.
    void PadLastBlock();
    unsigned char* DataBytes() { return reinterpret_cast<unsigned char*>(m_data.Data()); }

    unsigned int m_blockSize;
    T m_countLo;
    T m_countHi;
    SecureBlock<T> m_data;    // one block
    SecureBlock<T> m_digest;  // the chaining words
};

template <class T>
IteratedHash<T>::IteratedHash(unsigned int digestSize)
    : m_blockSize(DATASIZE), m_countLo(0), m_countHi(0), m_data(DATASIZE / sizeof(T)), m_digest(digestSize / sizeof(T))
{
}

template <class T>
void IteratedHash<T>::AddData(const unsigned char* input, unsigned int length)
{
    const T oldCountLo = m_countLo;
    if ((m_countLo = oldCountLo + (T(length) << 3)) < oldCountLo)
        m_countHi++;
    m_countHi += T(length) >> 29;

    unsigned int used = (oldCountLo >> 3) % DATASIZE;
    unsigned char* buffer = DataBytes();
    if (used != 0) {
        if (used + length < DATASIZE) {
            std::memcpy(buffer + used, input, length);
            return;
        }
        std::memcpy(buffer + used, input, DATASIZE - used);
        HashDataBlock(m_data.Data());
        input += DATASIZE - used;
        length -= DATASIZE - used;
    }

    while (length >= DATASIZE) {
        if (reinterpret_cast<uintptr_t>(input) % sizeof(T) == 0) {
            HashDataBlock(reinterpret_cast<const T*>(input));
        } else {
            std::memcpy(buffer, input, DATASIZE);
            HashDataBlock(m_data.Data());
        }
        input += DATASIZE;
        length -= DATASIZE;
    }
    if (length)
        std::memcpy(buffer, input, length);
}

template <class T>
void IteratedHash<T>::PadLastBlock()
{
    unsigned int used = (m_countLo >> 3) % DATASIZE;
    unsigned char* buffer = DataBytes();
    buffer[used++] = 0x80;
    if (used > DATASIZE - 8) {
        std::memset(buffer + used, 0, DATASIZE - used);
        HashDataBlock(m_data.Data());
        used = 0;
    }
    std::memset(buffer + used, 0, DATASIZE - 8 - used);
}
