#pragma once
// The one interface of every hash of the library.
//
// Feed a message with AddData in pieces of any size (0 included), then TakeDigest writes exactly
// GetDigestSize bytes and leaves the object as if newly built, ready for the next message.
class HashModule
{
public:
    virtual ~HashModule() {}

    virtual void AddData(const unsigned char* input, unsigned int length) = 0;
    virtual void TakeDigest(unsigned char* digest) = 0;
    virtual unsigned int GetDigestSize() const = 0;
    // AddData followed by TakeDigest.
    virtual void DigestOf(unsigned char* digest, const unsigned char* input, unsigned int length);

protected:
    HashModule() {}
    HashModule(const HashModule&) = delete;
    HashModule& operator=(const HashModule&) = delete;
};
