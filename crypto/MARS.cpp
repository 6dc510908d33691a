/*
 * Expands a 16-byte key into 40 subkey words and uses them to encrypt or decrypt 16-byte blocks.
 * The key words fill a 47-word table, which is stirred through the S-box, sampled into the
 * schedule and then repaired where a subkey serves as a multiplier. A block becomes four words
 * that pass through keyless mixing, sixteen keyed core steps and keyless mixing again; decryption
 * walks the same schedule backwards. Schedule and direction are fixed by the constructor, and the
 * chain methods reuse the single-block routine.
 */
#include "MARS.h"
#include "ChainedBlocks.h"
#include "WordOps.h"

using namespace CryptoWords;

namespace {

// The S-box of MARS: S[5i + k] is word k of SHA-1(5i | c1 | c2 | c3) for the published constants
// c1 = 0xB7E15162, c2 = 0x243F6A88 and c3 = 0x02917D59 (words taken least significant byte
// first), after the published repair: an entry that agrees in two or more byte positions with a
// later entry of the same half is multiplied by 3 (entries 17, 67, 76, 131, 147, 210, 297, 351
// and 420). S0 is its first half and S1 its second.
const uint32_t kS[512] = {
    0x09D0C479, 0x28C8FFE0, 0x84AA6C39, 0x9DAD7287, 0x7DFF9BE3, 0xD4268361,
    0xC96DA1D4, 0x7974CC93, 0x85D0582E, 0x2A4B5705, 0x1CA16A62, 0xC3BD279D,
    0x0F1F25E5, 0x5160372F, 0xC695C1FB, 0x4D7FF1E4, 0xAE5F6BF4, 0x0D72EE46,
    0xFF23DE8A, 0xB1CF8E83, 0xF14902E2, 0x3E981E42, 0x8BF53EB6, 0x7F4BF8AC,
    0x83631F83, 0x25970205, 0x76AFE784, 0x3A7931D4, 0x4F846450, 0x5C64C3F6,
    0x210A5F18, 0xC6986A26, 0x28F4E826, 0x3A60A81C, 0xD340A664, 0x7EA820C4,
    0x526687C5, 0x7EDDD12B, 0x32A11D1D, 0x9C9EF086, 0x80F6E831, 0xAB6F04AD,
    0x56FB9B53, 0x8B2E095C, 0xB68556AE, 0xD2250B0D, 0x294A7721, 0xE21FB253,
    0xAE136749, 0xE82AAE86, 0x93365104, 0x99404A66, 0x78A784DC, 0xB69BA84B,
    0x04046793, 0x23DB5C1E, 0x46CAE1D6, 0x2FE28134, 0x5A223942, 0x1863CD5B,
    0xC190C6E3, 0x07DFB846, 0x6EB88816, 0x2D0DCC4A, 0xA4CCAE59, 0x3798670D,
    0xCBFA9493, 0x4F481D45, 0xEAFC8CA8, 0xDB1129D6, 0xB0449E20, 0x0F5407FB,
    0x6167D9A8, 0xD1F45763, 0x4DAA96C3, 0x3BEC5958, 0xABABA014, 0xB6CCD201,
    0x38D6279F, 0x02682215, 0x8F376CD5, 0x092C237E, 0xBFC56593, 0x32889D2C,
    0x854B3E95, 0x05BB9B43, 0x7DCD5DCD, 0xA02E926C, 0xFAE527E5, 0x36A1C330,
    0x3412E1AE, 0xF257F462, 0x3C4F1D71, 0x30A2E809, 0x68E5F551, 0x9C61BA44,
    0x5DED0AB8, 0x75CE09C8, 0x9654F93E, 0x698C0CCA, 0x243CB3E4, 0x2B062B97,
    0x0F3B8D9E, 0x00E050DF, 0xFC5D6166, 0xE35F9288, 0xC079550D, 0x0591AEE8,
    0x8E531E74, 0x75FE3578, 0x2F6D829A, 0xF60B21AE, 0x95E8EB8D, 0x6699486B,
    0x901D7D9B, 0xFD6D6E31, 0x1090ACEF, 0xE0670DD8, 0xDAB2E692, 0xCD6D4365,
    0xE5393514, 0x3AF345F0, 0x6241FC4D, 0x460DA3A3, 0x7BCF3729, 0x8BF1D1E0,
    0x14AAC070, 0x1587ED55, 0x3AFD7D3E, 0xD2F29E01, 0x29A9D1F6, 0xEFB10C53,
    0xCF3B870F, 0xB414935C, 0x664465ED, 0x024ACAC7, 0x59A744C1, 0x1D2936A7,
    0xDC580AA6, 0xCF574CA8, 0x040A7A10, 0x6CD81807, 0x8A98BE4C, 0xACCEA063,
    0xC33E92B5, 0xD1E0E03D, 0xB322517E, 0x2092BD13, 0x386B2C4A, 0x52E8DD58,
    0x58656DFB, 0x50820371, 0x41811896, 0xE337EF7E, 0xD39FB119, 0xC97F0DF6,
    0x68FEA01B, 0xA150A6E5, 0x55258962, 0xEB6FF41B, 0xD7C9CD7A, 0xA619CD9E,
    0xBCF09576, 0x2672C073, 0xF003FB3C, 0x4AB7A50B, 0x1484126A, 0x487BA9B1,
    0xA64FC9C6, 0xF6957D49, 0x38B06A75, 0xDD805FCD, 0x63D094CF, 0xF51C999E,
    0x1AA4D343, 0xB8495294, 0xCE9F8E99, 0xBFFCD770, 0xC7C275CC, 0x378453A7,
    0x7B21BE33, 0x397F41BD, 0x4E94D131, 0x92CC1F98, 0x5915EA51, 0x99F861B7,
    0xC9980A88, 0x1D74FD5F, 0xB0A495F8, 0x614DEED0, 0xB5778EEA, 0x5941792D,
    0xFA90C1F8, 0x33F824B4, 0xC4965372, 0x3FF6D550, 0x4CA5FEC0, 0x8630E964,
    0x5B3FBBD6, 0x7DA26A48, 0xB203231A, 0x04297514, 0x2D639306, 0x2EB13149,
    0x16A45272, 0x532459A0, 0x8E5F4872, 0xF966C7D9, 0x07128DC0, 0x0D44DB62,
    0xAFC8D52D, 0x06316131, 0xD838E7CE, 0x1BC41D00, 0x3A2E8C0F, 0xEA83837E,
    0xB984737D, 0x13BA4891, 0xC4F8B949, 0xA6D6ACB3, 0xA215CDCE, 0x8359838B,
    0x6BD1AA31, 0xF579DD52, 0x21B93F93, 0xF5176781, 0x187DFDDE, 0xE94AEB76,
    0x2B38FD54, 0x431DE1DA, 0xAB394825, 0x9AD3048F, 0xDFEA32AA, 0x659473E3,
    0x623F7863, 0xF3346C59, 0xAB3AB685, 0x3346A90B, 0x6B56443E, 0xC6DE01F8,
    0x8D421FC0, 0x9B0ED10C, 0x88F1A1E9, 0x54C1F029, 0x7DEAD57B, 0x8D7BA426,
    0x4CF5178A, 0x551A7CCA, 0x1A9A5F08, 0xFCD651B9, 0x25605182, 0xE11FC6C3,
    0xB6FD9676, 0x337B3027, 0xB7C8EB14, 0x9E5FD030, 0x6B57E354, 0xAD913CF7,
    0x7E16688D, 0x58872A69, 0x2C2FC7DF, 0xE389CCC6, 0x30738DF1, 0x0824A734,
    0xE1797A8B, 0xA4A8D57B, 0x5B5D193B, 0xC8A8309B, 0x73F9A978, 0x73398D32,
    0x0F59573E, 0xE9DF2B03, 0xE8A5B6C8, 0x848D0704, 0x98DF93C2, 0x720A1DC3,
    0x684F259A, 0x943BA848, 0xA6370152, 0x863B5EA3, 0xD17B978B, 0x6D9B58EF,
    0x0A700DD4, 0xA73D36BF, 0x8E6A0829, 0x8695BC14, 0xE35B3447, 0x933AC568,
    0x8894B022, 0x2F511C27, 0xDDFBCC3C, 0x006662B6, 0x117C83FE, 0x4E12B414,
    0xC2BCA766, 0x3A2FEC10, 0xF4562420, 0x55792E2A, 0x46F5D857, 0xCEDA25CE,
    0xC3601D3B, 0x6C00AB46, 0xEFAC9C28, 0xB3C35047, 0x611DFEE3, 0x257C3207,
    0xFDD58482, 0x3B14D84F, 0x23BECB64, 0xA075F3A3, 0x088F8EAD, 0x07ADF158,
    0x7796943C, 0xFACABF3D, 0xC09730CD, 0xF7679969, 0xDA44E9ED, 0x2C854C12,
    0x35935FA3, 0x2F057D9F, 0x690624F8, 0x1CB0BAFD, 0x7B0DBDC6, 0x810F23BB,
    0xFA929A1A, 0x6D969A17, 0x6742979B, 0x74AC7D05, 0x010E65C4, 0x86A3D963,
    0xF907B5A0, 0xD0042BD3, 0x158D7D03, 0x287A8255, 0xBBA8366F, 0x096EDC33,
    0x21916A7B, 0x77B56B86, 0x951622F9, 0xA6C5E650, 0x8CEA17D1, 0xCD8C62BC,
    0xA3D63433, 0x358A68FD, 0x0F9B9D3C, 0xD6AA295B, 0xFE33384A, 0xC000738E,
    0xCD67EB2F, 0xE2EB6DC2, 0x97338B02, 0x06C9F246, 0x419CF1AD, 0x2B83C045,
    0x3723F18A, 0xCB5B3089, 0x160BEAD7, 0x5D494656, 0x35F8A74B, 0x1E4E6C9E,
    0x000399BD, 0x67466880, 0xB4174831, 0xACF423B2, 0xCA815AB3, 0x5A6395E7,
    0x302A67C5, 0x8BDB446B, 0x108F8FA4, 0x10223EDA, 0x92B8B48B, 0x7F38D0EE,
    0xAB2701D4, 0x0262D415, 0xAF224A30, 0xB3D88ABA, 0xF8B2C3AF, 0xDAF7EF70,
    0xCC97D3B7, 0xE9614B6C, 0x2BAEBFF4, 0x70F687CF, 0x386C9156, 0xCE092EE5,
    0x01E87DA6, 0x6CE91E6A, 0xBB7BCC84, 0xC7922C20, 0x9D3B71FD, 0x060E41C6,
    0xD7590F15, 0x4E03BB47, 0x183C198E, 0x63EEB240, 0x2DDBF49A, 0x6D5CBA54,
    0x923750AF, 0xF9E14236, 0x7838162B, 0x59726C72, 0x81B66760, 0xBB2926C1,
    0x48A0CE0D, 0xA6C0496D, 0xAD43507B, 0x718D496A, 0x9DF057AF, 0x44B1BDE6,
    0x054356DC, 0xDE7CED35, 0xD51A138B, 0x62088CC9, 0x35830311, 0xC96EFCA2,
    0x686F86EC, 0x8E77CB68, 0x63E1D6B8, 0xC80F9778, 0x79C491FD, 0x1B4C67F2,
    0x72698D7D, 0x5E368C31, 0xF7D95E2E, 0xA1D3493F, 0xDCD9433E, 0x896F1552,
    0x4BC4CA7A, 0xA6D1BAF4, 0xA5A96DCC, 0x0BEF8B46, 0xA169FDA7, 0x74DF40B7,
    0x4E208804, 0x9A756607, 0x038E87C8, 0x20211E44, 0x8B7AD4BF, 0xC6403F35,
    0x1848E36D, 0x80BDB038, 0x1E62891C, 0x643D2107, 0xBF04D6F8, 0x21092C8C,
    0xF644F389, 0x0778404E, 0x7B78ADB8, 0xA2C52D53, 0x42157ABE, 0xA2253E2E,
    0x7BF3F4AE, 0x80F594F9, 0x953194E7, 0x77EB92ED, 0xB3816930, 0xDA8D9336,
    0xBF447469, 0xF26D9483, 0xEE6FAED5, 0x71371235, 0xDE425F73, 0xB4E59F43,
    0x7DBE2D4E, 0x2D37B185, 0x49DC9A63, 0x98C39D98, 0x1301C9A2, 0x389B1BBF,
    0x0C18588D, 0xA421C1BA, 0x7AA3865C, 0x71E08558, 0x3C5CFCAA, 0x7D239CA4,
    0x0297D9DD, 0xD7DC2830, 0x4B37802B, 0x7428AB54, 0xAEEE0347, 0x4B3FBB85,
    0x692F2F08, 0x134E578E, 0x36D9E0BF, 0xAE8B5FCF, 0xEDB93ECF, 0x2B27248E,
    0x170EB1EF, 0x7DC57FD6, 0x1E760F16, 0xB1136601, 0x864E1B9B, 0xD7EA7319,
    0x3AB871BD, 0xCFA4D76F, 0xE31BD782, 0x0DBEB469, 0xABB96061, 0x5370F85D,
    0xFFB07E37, 0xDA30D0FB, 0xEBC977B6, 0x0B98B40F, 0x3A4D0FE6, 0xDF4FC26B,
    0x159CF22A, 0xC298D6E2, 0x2B78EF6A, 0x61A94AC0, 0xAB561187, 0x14EEA0F0,
    0xDF0D4164, 0x19AF70EE,
};

// The mixing phases index each half with one byte, while the core and the key expansion index all
// 512 words with a 9-bit mask.
const uint32_t* const kS0 = kS;
const uint32_t* const kS1 = kS + 256;

// The four fixed patterns of the multiplication-key repair: S[265] to S[268].
const uint32_t* const kPatterns = kS + 265;

// The bits of w that lie inside a run of ten or more equal bits, without the run's two end bits
// and never the lowest two or the top bit.
uint32_t RepairMask(uint32_t w)
{
    // For w = 0x00000FFF the ones in bits 0-11 mark bits 2-10 and the zeros in bits 12-31 mark
    // bits 13-30, so the result is 0x7FFFE7FC.
    uint32_t mask = 0;
    int start = 0;
    while (start < 32) {
        const uint32_t bit = (w >> start) & 1;
        int end = start;
        while (end + 1 < 32 && ((w >> (end + 1)) & 1) == bit)
            end++;
        if (end - start + 1 >= 10) {
            for (int l = start + 1; l <= end - 1; l++) {
                // Leaving out bits 0 and 1 keeps the binary 11 at the end of a multiplication key
                // intact when the caller applies the mask.
                if (l >= 2 && l <= 30)
                    mask |= uint32_t(1) << l;
            }
        }
        start = end + 1;
    }
    return mask;
}

// The E-function of the cryptographic core: three outputs from one word and two subkeys.
inline void E(uint32_t in, uint32_t key1, uint32_t key2, uint32_t& l, uint32_t& m, uint32_t& r)
{
    m = in + key1;
    // After the key repair key2 is odd, which makes this multiplication a one-to-one map of 32-bit
    // words.
    r = RotateLeft(in, 13) * key2;
    // The lookup uses the plain sum, so it has to come before m is rotated.
    l = kS[m & 0x1FF];
    r = RotateLeft(r, 5);
    // Both rotation counts depend on the data: r after its first turn by 5 gives the count for m,
    // and r after its second turn gives the count for l. The order of these lines is therefore
    // part of the cipher.
    m = RotateLeft(m, r & 31);
    l ^= r;
    r = RotateLeft(r, 5);
    l ^= r;
    l = RotateLeft(l, r & 31);
}

} // namespace

MARS::MARS(const unsigned char* key, int direction) : m_direction(direction), m_k(40)
{
    const int n = 4;
    // One buffer holds the four key words followed by the 47-word table.
    SecureBlock<uint32_t> words(n + 47);
    uint32_t* k = words.Data();
    uint32_t* t = words.Data() + n;
    for (int i = 0; i < n; i++)
        k[i] = LoadBigEndian(key + 4 * i);

    // The table begins with the first seven S-box words and is filled from the key words.
    for (int i = 0; i < 7; i++)
        t[i] = kS[i];
    // Each new word depends on the words seven and two places before it: i = 0 makes t[7] from
    // t[0] and t[5], and i = 38 makes t[45] from t[38] and t[43]. The four key words are used in
    // turn.
    for (int i = 0; i < 39; i++)
        t[i + 7] = RotateLeft(t[i] ^ t[i + 5], 3) ^ k[i % n] ^ static_cast<uint32_t>(i);
    // The last entry is the key length in words.
    t[46] = n;

    // Seven stirring passes through the S-box.
    for (int pass = 0; pass < 7; pass++) {
        // Each entry is changed with the new value of its predecessor, so the loop must run
        // upwards; t[0] closes the ring last, from the new t[46].
        for (int i = 1; i < 47; i++)
            t[i] = RotateLeft(t[i] + kS[t[i - 1] & 0x1FF], 9);
        t[0] = RotateLeft(t[0] + kS[t[46] & 0x1FF], 9);
    }

    // As 47 is prime, the stride of 7 picks 40 different entries: i = 6 takes t[42] and i = 7
    // takes t[2].
    for (int i = 0; i < 40; i++)
        m_k[i] = t[(7 * i) % 47];

    // The repair depends on the final positions in the schedule, so it can only run after the
    // sampling.
    RepairMultiplicationKeys(m_k.Data());
}

const uint32_t* MARS::SBox()
{
    return kS;
}

// Changes the sixteen words that the core passes to E as key2. The even positions are only read,
// for their rotation counts, so the order of the visits does not matter.
void MARS::RepairMultiplicationKeys(uint32_t* k)
{
    // The multiplication subkeys must end in binary 11 and contain no long runs of equal bits.
    for (int i = 5; i <= 35; i += 2) {
        // The two low bits choose the pattern, so they are saved before the next line forces them
        // to 1.
        const uint32_t j = k[i] & 3;
        const uint32_t w = k[i] | 3;
        const uint32_t mask = RepairMask(w);
        const uint32_t pattern = RotateLeft(kPatterns[j], k[i - 1] & 31);
        // A subkey of 0 gives j = 0 and w = 3; the zeros in bits 2-31 mark bits 3-30, so the mask
        // is 0x7FFFFFF8 and only those bits take the rotated pattern. Without a long run the mask
        // is 0 and the result is simply w.
        k[i] = w ^ (pattern & mask);
    }
}

// Neither expansion nor repair runs here; a subclass that wants repaired multiplication keys has
// to call RepairMultiplicationKeys on its words first.
MARS::MARS(const uint32_t* subkeys, int direction) : m_direction(direction), m_k(subkeys, 40) {}

// Each step ends by renaming the four words in a circle. The phases have 8, 16 and 8 steps, all
// multiples of four, so at the end of each phase every name is back on the word it started with.
void MARS::Encrypt(uint32_t (&d)[4]) const
{
    const uint32_t* k = m_k.Data();
    uint32_t a = d[0] + k[0], b = d[1] + k[1], c = d[2] + k[2], e = d[3] + k[3], t;

    // Forward mixing.
    for (int i = 0; i < 8; i++) {
        // The four bytes of a choose the table words that change b, c and e; a itself stays fixed
        // until the lookups are done.
        b ^= kS0[a & 0xFF];
        b += kS1[(a >> 8) & 0xFF];
        c += kS0[(a >> 16) & 0xFF];
        e ^= kS1[(a >> 24) & 0xFF];
        a = RotateRight(a, 24);
        // These additions use b and e after the lookups have changed them, which fixes the order
        // in which Decrypt has to undo them.
        if (i == 0 || i == 4)
            a += e;
        if (i == 1 || i == 5)
            a += b;
        t = a; a = b; b = c; c = e; e = t;
    }

    // Cryptographic core.
    for (int i = 0; i < 16; i++) {
        uint32_t l, m, r;
        // Step 0 takes k[4] and k[5], step 15 takes k[34] and k[35].
        E(a, k[2 * i + 4], k[2 * i + 5], l, m, r);
        // E has already used the unrotated a, so Decrypt must turn a back before it calls E.
        a = RotateLeft(a, 13);
        c += m;
        // The second half of the core swaps the targets of l and r, while c takes m throughout.
        if (i < 8) {
            b += l;
            e ^= r;
        } else {
            e += l;
            b ^= r;
        }
        t = a; a = b; b = c; c = e; e = t;
    }

    // Backwards mixing.
    for (int i = 0; i < 8; i++) {
        // Unlike in the forward mixing, a is reduced before its bytes are used as indexes, with b
        // and e still unchanged by this step.
        if (i == 2 || i == 6)
            a -= e;
        if (i == 3 || i == 7)
            a -= b;
        b ^= kS1[a & 0xFF];
        c -= kS0[(a >> 24) & 0xFF];
        e -= kS1[(a >> 16) & 0xFF];
        e ^= kS0[(a >> 8) & 0xFF];
        a = RotateLeft(a, 24);
        t = a; a = b; b = c; c = e; e = t;
    }

    d[0] = a - k[36];
    d[1] = b - k[37];
    d[2] = c - k[38];
    d[3] = e - k[39];
}

// Undoes each step of Encrypt in reverse order with the same subkeys. The arithmetic wraps modulo
// 2^32, so a subtraction exactly cancels an addition even when it overflowed.
void MARS::Decrypt(uint32_t (&d)[4]) const
{
    const uint32_t* k = m_k.Data();
    uint32_t a = d[0] + k[36], b = d[1] + k[37], c = d[2] + k[38], e = d[3] + k[39], t;

    // Undo the backwards mixing.
    for (int i = 7; i >= 0; i--) {
        // Reverses the renaming first: the word that the step moved from a to e becomes a again.
        t = e; e = c; c = b; b = a; a = t;
        a = RotateRight(a, 24);
        e ^= kS0[(a >> 8) & 0xFF];
        e += kS1[(a >> 16) & 0xFF];
        c += kS0[(a >> 24) & 0xFF];
        b ^= kS1[a & 0xFF];
        // Encryption subtracted b or e before its lookups changed them, so they must be restored
        // before they are added back.
        if (i == 2 || i == 6)
            a += e;
        if (i == 3 || i == 7)
            a += b;
    }

    // Undo the cryptographic core.
    for (int i = 15; i >= 0; i--) {
        t = e; e = c; c = b; b = a; a = t;
        a = RotateRight(a, 13);
        uint32_t l, m, r;
        // E is run forwards here too. Its input a is again what the encryption step saw, so l, m
        // and r come out the same and no inverse of E is needed.
        E(a, k[2 * i + 4], k[2 * i + 5], l, m, r);
        c -= m;
        if (i < 8) {
            b -= l;
            e ^= r;
        } else {
            e -= l;
            b ^= r;
        }
    }

    // Undo the forward mixing.
    for (int i = 7; i >= 0; i--) {
        t = e; e = c; c = b; b = a; a = t;
        // Here the additions followed the lookups, so they are removed while b and e still hold
        // their changed values, and before a is turned back to serve as index.
        if (i == 0 || i == 4)
            a -= e;
        if (i == 1 || i == 5)
            a -= b;
        a = RotateLeft(a, 24);
        e ^= kS1[(a >> 24) & 0xFF];
        c -= kS0[(a >> 16) & 0xFF];
        // Encryption applied the XOR to b first and the addition second, so the subtraction comes
        // first here.
        b -= kS1[(a >> 8) & 0xFF];
        b ^= kS0[a & 0xFF];
    }

    d[0] = a - k[0];
    d[1] = b - k[1];
    d[2] = c - k[2];
    d[3] = e - k[3];
}

// The whole block is read into d before anything is written, so both pointers may name the same
// buffer, as the in-place and chain calls require. Any direction other than ENCRYPTION decrypts.
void MARS::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    uint32_t d[4];
    for (int i = 0; i < 4; i++)
        d[i] = LoadBigEndian(inBlock + 4 * i);
    if (m_direction == ENCRYPTION)
        Encrypt(d);
    else
        Decrypt(d);
    for (int i = 0; i < 4; i++)
        StoreBigEndian(outBlock + 4 * i, d[i]);
}

void MARS::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    // The qualified name bypasses virtual dispatch, so an override of TransformBlock in a subclass
    // would not be used here.
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { MARS::TransformBlock(p, p); });
}

// The block routine still follows m_direction, so the choice between the two chain methods does
// not select Encrypt or Decrypt.
void MARS::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { MARS::TransformBlock(p, p); });
}
