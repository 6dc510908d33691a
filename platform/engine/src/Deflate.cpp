// zlib for stored chunks.
#include "Deflate.h"

#include <zlib.h>

namespace vyxeng {

// Compresses and expands whole chunks with one zlib call each, keeping the state of both
// directions between calls. A direction is initialised on its first use and reset on later ones,
// and the destructor ends just those whose flag is set. Calls on one object share this state
// without a lock, so they must not overlap.
struct CZlib::Streams
{
    z_stream deflater = {};
    z_stream inflater = {};
    bool deflating = false, inflating = false;
    int level = 0;
};

DWORD DeflateBound(DWORD size)
{
    return static_cast<DWORD>(compressBound(size));
}

CZlib::CZlib() : m_streams(new Streams())
{
}

CZlib::~CZlib()
{
    if (m_streams->deflating)
        deflateEnd(&m_streams->deflater);
    if (m_streams->inflating)
        inflateEnd(&m_streams->inflater);
}

bool CZlib::Deflate(const BYTE* data, DWORD size, int level, std::vector<BYTE>& out)
{
    Streams& s = *m_streams;
    // A reset keeps the level the stream was initialised with, so going from level 6 to 9 needs a
    // new stream.
    if (s.deflating && s.level != level) {
        deflateEnd(&s.deflater);
        s.deflating = false;
    }
    if (!s.deflating) {
        s.deflater = z_stream();
        if (deflateInit(&s.deflater, level) != Z_OK)
            return false;
        s.deflating = true;
        s.level = level;
    } else if (deflateReset(&s.deflater) != Z_OK) {
        return false;
    }
    // This is zlib's worst case for the size, so a single Z_FINISH call has room to end the
    // stream. The buffer is cut to total_out afterwards.
    out.resize(compressBound(size));
    s.deflater.next_in = const_cast<Bytef*>(data);
    s.deflater.avail_in = size;
    s.deflater.next_out = out.data();
    s.deflater.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s.deflater, Z_FINISH) != Z_STREAM_END)
        return false;
    out.resize(s.deflater.total_out);
    return true;
}

bool CZlib::Inflate(const BYTE* data, DWORD size, DWORD plainSize, std::vector<BYTE>& out)
{
    Streams& s = *m_streams;
    if (!s.inflating) {
        s.inflater = z_stream();
        if (inflateInit(&s.inflater) != Z_OK)
            return false;
        s.inflating = true;
    } else if (inflateReset(&s.inflater) != Z_OK) {
        return false;
    }
    out.resize(plainSize);
    s.inflater.next_in = const_cast<Bytef*>(data);
    s.inflater.avail_in = size;
    s.inflater.next_out = out.data();
    s.inflater.avail_out = plainSize;
    const int rc = inflate(&s.inflater, Z_FINISH);
    // The whole stream, exactly the plain size, nothing after it.
    return rc == Z_STREAM_END && s.inflater.total_out == plainSize && s.inflater.avail_in == 0;
}

} // namespace vyxeng
