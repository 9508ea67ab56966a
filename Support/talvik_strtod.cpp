// Correctly rounded decimal text to double, and the companion conversion from
// double to decimal digits.
//
// Short inputs are one correctly rounded floating-point operation. Every other
// input is approximated in floating point and then corrected against the
// exact decimal value with big integers; a significand of more than 40 digits
// is cut to its first 18 for that work and then compared once, digit by
// digit, with the half-way point next to the result. The big integers are
// recycled records: a free list per size class and a pool that serves the
// first records, both the thread's own, and a process-wide chain of powers of
// five made on first use, whose growth alone takes a lock.
#include "talvik_strtod.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "CriticalSection.h"

namespace {

using Talvik::Support::CriticalSection;
using Talvik::Support::CriticalSectionLock;

typedef uint32_t ULong;
typedef uint64_t ULLong;

// A big integer: the magnitude in 2^k words, least significant first.
struct Bigint {
    Bigint* next;  // free list, or the next link of the power-of-five chain
    int k;
    int maxwds;
    int sign;
    int wds;
    ULong x[1];
};

// The words are always reached through a pointer: a record holds 2^k of them.
inline ULong* Words(Bigint* in_b) { return in_b->x; }
inline const ULong* Words(const Bigint* in_b) { return in_b->x; }

const int Kmax = 7;
const size_t PRIVATE_MEM = 2304;
const size_t PRIVATE_mem = (PRIVATE_MEM + sizeof(double) - 1) / sizeof(double);

// The free lists and the pool belong to the thread, not the process: with one
// set shared under a lock, every thread converting at once queued on that
// lock for each record (8 threads took ten times one thread's time). A
// conversion's records never leave its call (the companion's digit strings
// go back through freedtoa on the thread that made them), so a thread's own
// set needs no lock and recycles just as well; a thread's heap records go
// back to the heap when it ends. The power-of-five chain stays shared: its
// links are made once and only read after.
struct ThreadRecords {
    Bigint* freelist[Kmax + 1] = {};
    double private_mem[PRIVATE_mem];
    double* pmem_next = private_mem;

    bool InPool(const Bigint* in_b) const
    {
        const double* p = reinterpret_cast<const double*>(in_b);
        return p >= private_mem && p < private_mem + PRIVATE_mem;
    }
    ~ThreadRecords()
    {
        for (Bigint*& head : freelist) {
            while (head != nullptr) {
                Bigint* const next = head->next;
                if (!InPool(head)) {
                    ::operator delete(head);
                }
                head = next;
            }
        }
    }
};
thread_local ThreadRecords t_records;

// Links are published with release stores and read with acquire loads, so a
// thread that sees a link sees it whole; only growth takes the lock.
Bigint* p5s;
// Guards the growth of the chain; the records need none (see ThreadRecords).
CriticalSection dtoa_locks[1];

const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const int Ten_pmax = 22;
const double bigtens[] = {1e16, 1e32, 1e64, 1e128, 1e256};
// The last entry is 2^106 * 10^-256, so that products stay normal.
const double tinytens[] = {1e-16, 1e-32, 1e-64, 1e-128, 9007199254740992. * 9007199254740992.e-256};
const int n_bigtens = 5;
const int kTinyScale = 106;

// Significand digits whose integer value is exact in a double.
const int kExactDigits = 15;
// Longer significands are cut to kCutDigits for the correction loop.
const int strtod_diglim = 40;
const int kCutDigits = 18;
// Digits that always fit in 64 bits.
const int kWordDigits = 19;

size_t RecordUnits(int in_k)
{
    const size_t x = size_t(1) << in_k;
    return (sizeof(Bigint) + (x - 1) * sizeof(ULong) + sizeof(double) - 1) / sizeof(double);
}

// Records: the thread's free list of their class, else its pool, else the
// heap. When the heap refuses, std::bad_alloc leaves with nothing taken; the
// chain's lock, held when the chain was growing, is released by the
// unwinding of that growth.
Bigint* Balloc(int in_k)
{
    ThreadRecords& own = t_records;
    Bigint* rv;
    if (in_k <= Kmax && (rv = own.freelist[in_k]) != nullptr) {
        own.freelist[in_k] = rv->next;
    } else {
        const size_t len = RecordUnits(in_k);
        if (in_k <= Kmax &&
            static_cast<size_t>(own.pmem_next - own.private_mem) + len <= PRIVATE_mem) {
            rv = reinterpret_cast<Bigint*>(own.pmem_next);
            own.pmem_next += len;
        } else {
            rv = static_cast<Bigint*>(::operator new(len * sizeof(double)));
        }
        rv->k = in_k;
        rv->maxwds = 1 << in_k;
    }
    rv->sign = rv->wds = 0;
    return rv;
}

void Bfree(Bigint* in_v)
{
    if (in_v == nullptr) {
        return;
    }
    if (in_v->k > Kmax) {
        ::operator delete(in_v);
        return;
    }
    ThreadRecords& own = t_records;
    in_v->next = own.freelist[in_v->k];
    own.freelist[in_v->k] = in_v;
}

// Owns one record. Operations take the records they consume by value, so a
// record in use is released exactly once, also when an allocation throws.
class Big {
public:
    Big() : m_p(nullptr) {}
    explicit Big(Bigint* in_p) : m_p(in_p) {}
    Big(Big&& io_other) noexcept : m_p(io_other.m_p) { io_other.m_p = nullptr; }
    Big& operator=(Big&& io_other) noexcept
    {
        if (this != &io_other) {
            Bfree(m_p);
            m_p = io_other.m_p;
            io_other.m_p = nullptr;
        }
        return *this;
    }
    ~Big() { Bfree(m_p); }

    Bigint* get() const { return m_p; }
    Bigint* operator->() const { return m_p; }
    Bigint* release()
    {
        Bigint* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    Bigint* m_p;
};

Big NewBig(int in_k) { return Big(Balloc(in_k)); }

void Bcopy(Bigint* out_to, const Bigint* in_from)
{
    out_to->sign = in_from->sign;
    out_to->wds = in_from->wds;
    std::memcpy(Words(out_to), Words(in_from), static_cast<size_t>(in_from->wds) * sizeof(ULong));
}

Big Copy(const Bigint* in_b)
{
    Big r = NewBig(in_b->k);
    Bcopy(r.get(), in_b);
    return r;
}

inline bool IsZero(const Bigint* in_b) { return in_b->wds <= 1 && Words(in_b)[0] == 0; }

// Trims leading zero words; zero keeps one word.
void Trim(Bigint* io_b, int in_wds)
{
    const ULong* x = Words(io_b);
    while (in_wds > 1 && x[in_wds - 1] == 0) {
        --in_wds;
    }
    io_b->wds = in_wds;
}

Big i2b(ULong in_i)
{
    Big b = NewBig(1);
    Words(b.get())[0] = in_i;
    b->wds = 1;
    return b;
}

Big U64ToBig(ULLong in_v)
{
    Big b = NewBig(1);
    Words(b.get())[0] = static_cast<ULong>(in_v);
    Words(b.get())[1] = static_cast<ULong>(in_v >> 32);
    Trim(b.get(), 2);
    return b;
}

// in_b * in_m + in_a, for small non-negative in_m and in_a.
Big multadd(Big in_b, int in_m, int in_a)
{
    const int wds = in_b->wds;
    ULong* x = Words(in_b.get());
    ULLong carry = static_cast<ULLong>(in_a);
    for (int i = 0; i < wds; ++i) {
        const ULLong y = x[i] * static_cast<ULLong>(in_m) + carry;
        carry = y >> 32;
        x[i] = static_cast<ULong>(y);
    }
    if (carry != 0) {
        if (wds >= in_b->maxwds) {
            Big b1 = NewBig(in_b->k + 1);
            Bcopy(b1.get(), in_b.get());
            in_b = std::move(b1);
        }
        Words(in_b.get())[wds] = static_cast<ULong>(carry);
        in_b->wds = wds + 1;
    }
    return in_b;
}

// The product of two word arrays (in_wa >= in_wb), in a record of at least
// class in_k.
Big MultWords(const ULong* in_xa, int in_wa, int in_k, const ULong* in_xb, int in_wb)
{
    const int wc = in_wa + in_wb;
    while ((1 << in_k) < wc) {
        ++in_k;
    }
    Big c = NewBig(in_k);
    ULong* xc = Words(c.get());
    std::memset(xc, 0, static_cast<size_t>(wc) * sizeof(ULong));
    for (int j = 0; j < in_wb; ++j) {
        const ULLong y = in_xb[j];
        if (y == 0) {
            continue;
        }
        ULLong carry = 0;
        ULong* xcj = xc + j;
        for (int i = 0; i < in_wa; ++i) {
            const ULLong z = in_xa[i] * y + xcj[i] + carry;
            carry = z >> 32;
            xcj[i] = static_cast<ULong>(z);
        }
        xcj[in_wa] = static_cast<ULong>(carry);
    }
    Trim(c.get(), wc);
    return c;
}

Big mult(const Bigint* in_a, const Bigint* in_b)
{
    if (in_a->wds < in_b->wds) {
        std::swap(in_a, in_b);
    }
    return MultWords(Words(in_a), in_a->wds, in_a->k, Words(in_b), in_b->wds);
}

// in_a times a 64-bit value.
Big MultU64(const Bigint* in_a, ULLong in_v)
{
    const ULong v[2] = {static_cast<ULong>(in_v), static_cast<ULong>(in_v >> 32)};
    return MultWords(Words(in_a), in_a->wds, in_a->k, v, 2);
}

// The next link of the chain after in_p5 (the chain's head for null), made
// under the chain's lock when missing. A link outlives the thread that makes
// it and is read by every thread, so it is copied out of the thread's records
// into a heap record of its own, never freed.
Bigint* NextPower(Bigint* in_p5)
{
    Bigint** slot = in_p5 == nullptr ? &p5s : &in_p5->next;
    Bigint* p = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (p != nullptr) {
        return p;
    }
    CriticalSectionLock lock(dtoa_locks[0]);
    p = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (p == nullptr) {
        const Big made = in_p5 == nullptr ? i2b(625) : mult(in_p5, in_p5);
        p = static_cast<Bigint*>(::operator new(RecordUnits(made->k) * sizeof(double)));
        p->k = made->k;
        p->maxwds = made->maxwds;
        Bcopy(p, made.get());
        p->next = nullptr;
        __atomic_store_n(slot, p, __ATOMIC_RELEASE);
    }
    return p;
}

Big pow5mult(Big in_b, int in_k)
{
    static const int p05[3] = {5, 25, 125};
    if (const int i = in_k & 3) {
        in_b = multadd(std::move(in_b), p05[i - 1], 0);
    }
    if (!(in_k >>= 2)) {
        return in_b;
    }
    Bigint* p5 = NextPower(nullptr);
    for (;;) {
        if (in_k & 1) {
            in_b = mult(in_b.get(), p5);
        }
        if (!(in_k >>= 1)) {
            break;
        }
        p5 = NextPower(p5);
    }
    return in_b;
}

// in_b * 2^in_k in a new record.
Big ShiftedCopy(const Bigint* in_b, int in_k)
{
    const int n = in_k >> 5;
    const int n1 = n + in_b->wds + 1;
    int k1 = in_b->k;
    for (int i = in_b->maxwds; n1 > i; i <<= 1) {
        ++k1;
    }
    Big b1 = NewBig(k1);
    ULong* x1 = Words(b1.get());
    std::memset(x1, 0, static_cast<size_t>(n) * sizeof(ULong));
    x1 += n;
    const ULong* x = Words(in_b);
    const ULong* const xe = x + in_b->wds;
    const int s = in_k & 31;
    if (s != 0) {
        ULong z = 0;
        do {
            *x1++ = (*x << s) | z;
            z = *x++ >> (32 - s);
        } while (x < xe);
        *x1 = z;
        b1->wds = z != 0 ? n1 : n1 - 1;
    } else {
        do {
            *x1++ = *x++;
        } while (x < xe);
        b1->wds = n1 - 1;
    }
    if (IsZero(in_b)) {
        b1->wds = 1;
    }
    return b1;
}

Big lshift(Big in_b, int in_k)
{
    if (in_k == 0 || IsZero(in_b.get())) {
        return in_b;
    }
    return ShiftedCopy(in_b.get(), in_k);
}

int cmp(const Bigint* in_a, const Bigint* in_b)
{
    int i = in_a->wds;
    if (i != in_b->wds) {
        return i > in_b->wds ? 1 : -1;
    }
    const ULong* xa = Words(in_a) + i;
    const ULong* xb = Words(in_b) + i;
    while (i-- > 0) {
        if (*--xa != *--xb) {
            return *xa < *xb ? -1 : 1;
        }
    }
    return 0;
}

// |in_a - in_b|, with sign 1 when in_a < in_b.
Big diff(const Bigint* in_a, const Bigint* in_b)
{
    const int order = cmp(in_a, in_b);
    if (order == 0) {
        Big c = NewBig(0);
        Words(c.get())[0] = 0;
        c->wds = 1;
        return c;
    }
    if (order < 0) {
        std::swap(in_a, in_b);
    }
    Big c = NewBig(in_a->k);
    c->sign = order < 0 ? 1 : 0;
    const ULong* xa = Words(in_a);
    const ULong* xb = Words(in_b);
    ULong* xc = Words(c.get());
    ULLong borrow = 0;
    for (int i = 0; i < in_a->wds; ++i) {
        const ULLong y = static_cast<ULLong>(xa[i]) - (i < in_b->wds ? xb[i] : 0) - borrow;
        borrow = (y >> 32) & 1;
        xc[i] = static_cast<ULong>(y);
    }
    Trim(c.get(), in_a->wds);
    return c;
}

// io_b -= in_s, for io_b >= in_s.
void SubtractInPlace(Bigint* io_b, const Bigint* in_s)
{
    ULong* xb = Words(io_b);
    const ULong* xs = Words(in_s);
    ULLong borrow = 0;
    for (int i = 0; i < io_b->wds; ++i) {
        const ULLong y = static_cast<ULLong>(xb[i]) - (i < in_s->wds ? xs[i] : 0) - borrow;
        borrow = (y >> 32) & 1;
        xb[i] = static_cast<ULong>(y);
    }
    Trim(io_b, io_b->wds);
}

// The quotient digit of io_b / in_s (io_b < 10 * in_s); io_b keeps the rest.
int quorem(Bigint* io_b, const Bigint* in_s)
{
    int q = 0;
    while (cmp(io_b, in_s) >= 0) {
        SubtractInPlace(io_b, in_s);
        ++q;
    }
    return q;
}

// Reads the digits of a significand, stepping over its decimal point.
class DigitReader {
public:
    DigitReader(const char* in_first, const char* in_point) : m_c(in_first), m_point(in_point) {}
    int Next()
    {
        if (m_c == m_point) {
            ++m_c;
        }
        return *m_c++ - '0';
    }

private:
    const char* m_c;
    const char* m_point;
};

// The integer of the first in_nd significand digits.
Big s2b(const char* in_first, const char* in_point, int in_nd)
{
    DigitReader digits(in_first, in_point);
    ULong y = 0;
    int i = 0;
    for (; i < in_nd && i < 9; ++i) {
        y = 10 * y + static_cast<ULong>(digits.Next());
    }
    int k = 0;
    for (int words = 1; words < (in_nd + 8) / 9; words <<= 1) {
        ++k;
    }
    Big b = NewBig(k);
    Words(b.get())[0] = y;
    b->wds = 1;
    // Nine digits at a time: 10^9 and the digits' value fit a multiplier.
    while (i < in_nd) {
        int m = 1;
        int a = 0;
        for (int n = 0; n < 9 && i < in_nd; ++n, ++i) {
            m *= 10;
            a = 10 * a + digits.Next();
        }
        b = multadd(std::move(b), m, a);
    }
    return b;
}

// A double in the making: m * 2^be, m in [2^52, 2^53) for normal values and
// below 2^52 only at the subnormal exponent; (2^52, kInfExp) is infinity.
const ULLong kHidden = ULLong(1) << 52;
const int kMinExp = -1074;
const int kInfExp = 972;

struct Binary {
    ULLong m;
    int be;

    void StepUp()
    {
        if (++m == 2 * kHidden) {
            m = kHidden;
            ++be;
        }
    }
    void StepDown()
    {
        if (m == kHidden && be > kMinExp) {
            m = 2 * kHidden - 1;
            --be;
        } else {
            --m;
        }
    }
    double ToDouble() const
    {
        ULLong bits;
        if (be >= kInfExp) {
            bits = ULLong(0x7FF) << 52;
        } else if (m < kHidden) {
            bits = m;
        } else {
            bits = (static_cast<ULLong>(be + 1075) << 52) | (m - kHidden);
        }
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

// A first guess at in_lead * 10^in_e10 within a few units; frexp keeps the
// running product normal, so neither overflow nor underflow can spoil it.
Binary Approximate(double in_lead, int in_e10)
{
    int bexp;
    double r = std::frexp(in_lead, &bexp);
    auto renormalise = [&r, &bexp]() {
        int t;
        r = std::frexp(r, &t);
        bexp += t;
    };
    if (in_e10 > 0) {
        if (in_e10 & 15) {
            r *= tens[in_e10 & 15];
            renormalise();
        }
        for (int j = 0, e = in_e10 >> 4; e > 0; ++j, e >>= 1) {
            if (e & 1) {
                r *= bigtens[j];
                renormalise();
            }
        }
    } else if (in_e10 < 0) {
        if (-in_e10 & 15) {
            r /= tens[-in_e10 & 15];
            renormalise();
        }
        for (int j = 0, e = -in_e10 >> 4; e > 0; ++j, e >>= 1) {
            if (e & 1) {
                r *= tinytens[j];
                if (j == n_bigtens - 1) {
                    bexp -= kTinyScale;
                }
                renormalise();
            }
        }
    }
    Binary v = {static_cast<ULLong>(std::ldexp(r, 53)), bexp - 53};
    if (v.be > kInfExp - 1) {
        v.m = kHidden;
        v.be = kInfExp;
    } else if (v.be < kMinExp) {
        const int shift = kMinExp - v.be;
        v.m = shift >= 64 ? 0 : v.m >> shift;
        v.be = kMinExp;
    }
    return v;
}

// Moves io_v to the double nearest in_digits * 10^in_e10 (ties to even):
// the distance between the exact value and the candidate, against half the
// candidate's unit, in integers scaled so that no side has a fraction.
// The candidate moves by whole units of an integer significand, not by
// floating-point adjustments of a double, which would round in whatever mode
// the caller left set (the result must always be the nearest) and need
// scaling near underflow; every step here is exact. The first guess is within
// a few units, so the loop ends after a pass or two.
void Correct(const Bigint* in_digits, int in_e10, Binary& io_v)
{
    Big d5Owner;
    const Bigint* d5 = in_digits;
    if (in_e10 > 0) {
        d5Owner = pow5mult(Copy(in_digits), in_e10);
        d5 = d5Owner.get();
    }
    const Big s5 = in_e10 < 0 ? pow5mult(i2b(1), -in_e10) : i2b(1);
    for (;;) {
        // value = d5 * 2^e10; candidate = 4m * 2^b; half unit 2 * 2^b; a quarter 2^b.
        const int b = io_v.be - 2;
        const int t = std::min(in_e10, b);
        Big x = ShiftedCopy(d5, in_e10 - t);
        // 4m < 2^55: a short shift goes into the multiplier.
        Big c = b - t <= 8 ? MultU64(s5.get(), (4 * io_v.m) << (b - t))
                           : lshift(MultU64(s5.get(), 4 * io_v.m), b - t);
        // The distance, left in the larger of the two.
        const bool below = cmp(x.get(), c.get()) < 0;
        if (below) {
            SubtractInPlace(c.get(), x.get());
        } else {
            SubtractInPlace(x.get(), c.get());
        }
        const Bigint* const delta = below ? c.get() : x.get();
        if (!below && io_v.be >= kInfExp) {
            return;
        }
        if (below && io_v.m == kHidden && io_v.be > kMinExp) {
            // Below a power of two the unit is half as wide; the candidate is
            // even, so a tie keeps it.
            if (cmp(delta, ShiftedCopy(s5.get(), b - t).get()) > 0) {
                io_v.StepDown();
                continue;
            }
            return;
        }
        const int against = cmp(delta, ShiftedCopy(s5.get(), b - t + 1).get());
        if (against < 0 || (against == 0 && !(io_v.m & 1))) {
            return;
        }
        if (below) {
            io_v.StepDown();
        } else {
            io_v.StepUp();
        }
        if (against == 0) {
            return;
        }
    }
}

// The sign of V - H, V the whole significand (in_nd digits, V < 10^in_lead
// <= 10 V) and H the half-way point (2m + 1) * 2^(be - 1) above io_v: H is
// written out digit by digit until a digit of the text differs from it.
int CompareWithHalfway(const char* in_first, const char* in_point, long long in_nd, int in_lead,
                       const Binary& in_v)
{
    // b / d = H / 10^(lead - 1).
    const int q = in_lead - 1;
    Big b = U64ToBig(2 * in_v.m + 1);
    Big d = i2b(1);
    if (q < 0) {
        b = pow5mult(std::move(b), -q);
    } else if (q > 0) {
        d = pow5mult(std::move(d), q);
    }
    const int z = in_v.be - 1 - q;
    if (z > 0) {
        b = lshift(std::move(b), z);
    } else if (z < 0) {
        d = lshift(std::move(d), -z);
    }
    if (cmp(b.get(), d.get()) < 0) {
        return 1;
    }
    if (cmp(b.get(), multadd(Copy(d.get()), 10, 0).get()) >= 0) {
        return -1;
    }
    DigitReader digits(in_first, in_point);
    for (long long i = 0; i < in_nd; ++i) {
        const int dig = quorem(b.get(), d.get());
        const int text = digits.Next();
        if (text != dig) {
            return text > dig ? 1 : -1;
        }
        if (IsZero(b.get())) {
            return i + 1 < in_nd ? 1 : 0;
        }
        b = multadd(std::move(b), 10, 0);
    }
    return -1;
}

#if FLT_EVAL_METHOD == 0
// True when double arithmetic rounds to nearest, asked of the arithmetic unit
// the fast path uses: 1 + 1.5 ulp/2 rounds up only to nearest or upward,
// 1 + ulp/4 stays 1 only to nearest or downward (and toward zero).
inline bool RoundsToNearest()
{
    static const volatile double kOne = 1.0;
    static const volatile double kAboveHalf = 0x1.8p-53;
    static const volatile double kQuarter = 0x1p-54;
    const double one = kOne;
    return one + kAboveHalf != one && one + kQuarter == one;
}
#endif

// in_w (in_nd digits, exact) times 10^in_e10 in one or two correctly rounded
// operations on exact doubles. The big-integer path, exact whatever the
// rounding mode, takes over when the arithmetic does not round to nearest.
bool FastPath(ULLong in_w, int in_nd, int in_e10, double& out_value)
{
#if FLT_EVAL_METHOD == 0
    if (in_nd > kExactDigits || !RoundsToNearest()) {
        return false;
    }
    const double dv = static_cast<double>(in_w);
    if (in_e10 == 0) {
        out_value = dv;
        return true;
    }
    if (in_e10 > 0 && in_e10 <= Ten_pmax) {
        out_value = dv * tens[in_e10];
        return true;
    }
    const int slack = kExactDigits - in_nd;  // in_w * 10^slack stays exact
    if (in_e10 > Ten_pmax && in_e10 <= Ten_pmax + slack) {
        out_value = (dv * tens[slack]) * tens[in_e10 - slack];
        return true;
    }
    if (in_e10 < 0 && in_e10 >= -Ten_pmax) {
        out_value = dv / tens[-in_e10];
        return true;
    }
#else
    // Extended-precision arithmetic would round twice.
    (void)in_w;
    (void)in_nd;
    (void)in_e10;
    (void)out_value;
#endif
    return false;
}

// The product road: w * 10^q for a significand of at most 19 digits, from
// one 64 x 128-bit product with a 128-bit power of five, in integers alone
// (the rounding mode does not matter). Texts of 16 to 19 digits, most of
// what a server sends for a double, miss the fast path above; taking all of
// them to the big integers cost several times the rest of the fetch. This
// road gives the same bits for the inputs it answers and hands the few it
// cannot settle (a product too near a half-way point) to the big integers.

// 5^q = T * 2^e with T in [2^127, 2^128); P = floor(T), exact while
// 0 <= q <= kExactFive.
struct PowerOfFive {
    ULLong hi;
    ULLong lo;
    int e;
};
const PowerOfFive kPowersOfFive[] = {
#include "talvik_strtod_powers.inc"
};
const int kFiveLow = -342;
const int kFiveHigh = 308;
const int kExactFive = 55;
static_assert(sizeof kPowersOfFive / sizeof kPowersOfFive[0] == kFiveHigh - kFiveLow + 1,
              "one power of five per exponent");

// 64 x 64 -> 128 bits. Elsewhere from 32-bit halves: the build targets i386
// too, where there is no 128-bit integer type.
inline void Multiply64(ULLong in_a, ULLong in_b, ULLong& out_hi, ULLong& out_lo)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The 64-bit build has the 128-bit product in one instruction.
    __asm__("mulq %3" : "=a"(out_lo), "=d"(out_hi) : "a"(in_a), "rm"(in_b) : "cc");
#else
    const ULLong a0 = in_a & 0xFFFFFFFFu;
    const ULLong a1 = in_a >> 32;
    const ULLong b0 = in_b & 0xFFFFFFFFu;
    const ULLong b1 = in_b >> 32;
    const ULLong p00 = a0 * b0;
    const ULLong p01 = a0 * b1;
    const ULLong p10 = a1 * b0;
    const ULLong mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    out_lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
    out_hi = a1 * b1 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
#endif
}

inline int LeadingZeros(ULLong in_v)
{
#if defined(__GNUC__)
    return __builtin_clzll(in_v);  // in_v is not zero
#else
    int n = 0;
    for (int step = 32; step > 0; step >>= 1) {
        if ((in_v >> (64 - step)) == 0) {
            n += step;
            in_v <<= step;
        }
    }
    return n;
#endif
}

// in_w (not zero) times 10^in_q, or false when the product cannot settle the
// rounding. With w normalised to [2^63, 2^64), N = w * T lies in
// [Z, Z + w), Z = w * P (192 bits, top word not zero), and the value is
// N * 2^E. The result keeps the bits of N above position s; the rounding
// reads N's bits from s - 1 on. When the power is exact N = Z and a tie is
// a tie; otherwise N is strictly inside (Z, Z + w), and the rounding is
// settled only when Z and Z + w agree on every bit from s - 1 up.
bool ProductRoad(ULLong in_w, int in_q, double& out_value)
{
    if (in_q < kFiveLow || in_q > kFiveHigh) {
        return false;
    }
    const PowerOfFive& five = kPowersOfFive[in_q - kFiveLow];
    const int lz = LeadingZeros(in_w);
    const ULLong w = in_w << lz;
    ULLong a1;
    ULLong z0;
    Multiply64(w, five.lo, a1, z0);
    ULLong z2;
    ULLong b0;
    Multiply64(w, five.hi, z2, b0);
    const ULLong z1 = a1 + b0;
    z2 += z1 < a1 ? 1 : 0;
    const int bits = (z2 >> 63) != 0 ? 192 : 191;
    const int e = in_q + five.e - lz;
    // The unit of the result's last bit is 2^(E + s).
    int s = bits - 53;
    if (e + s < kMinExp) {
        s = kMinExp - e;
    }
    if (s > 190) {
        return false;  // below the smallest subnormal: the big integers decide
    }
    if (e + s > kInfExp) {
        out_value = HUGE_VAL;
        return true;
    }
    // s - 1 >= 137: the bits from s - 1 up are all in the top word.
    const int shift = s - 1 - 128;
    const ULLong k = z2 >> shift;
    const bool exact = in_q >= 0 && in_q <= kExactFive;
    bool tie = false;
    if (exact) {
        tie = (k & 1) != 0 && (z2 & ((ULLong(1) << shift) - 1)) == 0 && z1 == 0 && z0 == 0;
    } else {
        const ULLong y0 = z0 + w;
        const ULLong c0 = y0 < z0 ? 1 : 0;
        const ULLong y1 = z1 + c0;
        const ULLong y2 = z2 + (y1 < c0 ? 1 : 0);
        if ((y2 >> shift) != k) {
            return false;
        }
    }
    ULLong m = k >> 1;
    if ((k & 1) != 0 && (!tie || (m & 1) != 0)) {
        ++m;
    }
    // m < 2^53 is a subnormal (unit 2^-1074) or a normal significand; a
    // carry to 2^53 moves into the exponent field, as it should.
    const ULLong field = static_cast<ULLong>(e + s + 1075 - 1) + (m >> 52);
    ULLong out;
    if (m < kHidden) {
        out = m;
    } else if (field >= 0x7FF) {
        out = ULLong(0x7FF) << 52;
    } else {
        out = (static_cast<ULLong>(e + s + 1075 - 1) << 52) + m;
    }
    std::memcpy(&out_value, &out, sizeof out_value);
    return true;
}

// The magnitude of the significand (in_nd digits from in_first, the first not
// zero, in_point skipped) times 10^in_e10, where 10^-324 < value < 10^309.
double Convert(const char* in_first, const char* in_point, long long in_nd, int in_e10)
{
    const int lead = static_cast<int>(in_nd + in_e10);
    const int k = in_nd < kWordDigits ? static_cast<int>(in_nd) : kWordDigits;
    ULLong w = 0;
    DigitReader digits(in_first, in_point);
    for (int i = 0; i < k; ++i) {
        w = w * 10 + static_cast<ULLong>(digits.Next());
    }
    double out;
    if (FastPath(w, k, in_e10, out)) {
        return out;
    }
    if (k == in_nd && ProductRoad(w, in_e10, out)) {
        return out;
    }
    int nd = k == in_nd ? k : static_cast<int>(std::min<long long>(in_nd, strtod_diglim));
    const bool cut = in_nd > strtod_diglim;
    if (cut) {
        w /= 10;
        nd = kCutDigits;
        while (w % 10 == 0) {
            w /= 10;
            --nd;
        }
    }
    const int e10 = lead - nd;
    Binary v = Approximate(static_cast<double>(w), e10 + (nd - std::min(nd, kWordDigits)));
    Correct(s2b(in_first, in_point, nd).get(), e10, v);
    if (cut && v.be < kInfExp) {
        // The cut value is below the text's; only the half-way point above
        // the result can lie between them.
        const int order = CompareWithHalfway(in_first, in_point, in_nd, lead, v);
        if (order > 0 || (order == 0 && (v.m & 1))) {
            v.StepUp();
        }
    }
    return v.ToDouble();
}

// The companion conversion keeps its digit string in a record's words, so
// that freedtoa can hand the record back to its free list.
Big rv_alloc(size_t in_length)
{
    int k = 0;
    while ((sizeof(ULong) << k) < in_length + 1) {
        ++k;
    }
    return NewBig(k);
}

inline char* Text(const Big& in_record) { return reinterpret_cast<char*>(Words(in_record.get())); }

char* nrv_alloc(const char* in_text, char** out_rve)
{
    const size_t n = std::strlen(in_text);
    Big record = rv_alloc(n);
    char* const s = Text(record);
    std::memcpy(s, in_text, n + 1);
    if (out_rve != nullptr) {
        *out_rve = s + n;
    }
    record.release();
    return s;
}

// Significant digits of a double's exact expansion never exceed 767.
const int kMostDigits = 800;

// The digit string of v = in_f * 2^in_e (in_f > 0) in the given mode; see
// talvik_unused_function. Returns the end of the digits written at io_s.
char* GenerateDigits(ULLong in_f, int in_e, bool in_boundary, int in_mode, int in_ndigits,
                     char* io_s, int& out_k)
{
    const bool leftright = in_mode < 2 || in_mode > 3;
    // k = floor(log10(v)), from an estimate corrected below.
    int k = static_cast<int>(std::floor(std::log10(std::ldexp(static_cast<double>(in_f), in_e))));

    // v / 10^k = b / S; mlo and mhi are half the gaps to the neighbours below
    // and above, on the scale of b. Everything carries a factor 4, so that a
    // quarter unit (the gap below a power of two) is whole.
    int b2 = in_e + 2;
    int s2 = 2;
    int m2 = in_e;
    int b5 = 0;
    int s5 = 0;
    if (k >= 0) {
        s5 = k;
        s2 += k;
    } else {
        b5 = -k;
        b2 -= k;
        m2 -= k;
    }
    const int t = std::min(std::min(b2, s2), m2);
    b2 -= t;
    s2 -= t;
    m2 -= t;
    Big b = lshift(pow5mult(U64ToBig(in_f), b5), b2);
    Big S = lshift(pow5mult(i2b(1), s5), s2);
    Big mlo;
    Big mhi;
    if (leftright) {
        mlo = lshift(pow5mult(i2b(in_boundary ? 1 : 2), b5), m2);
        mhi = lshift(pow5mult(i2b(2), b5), m2);
    }
    while (cmp(b.get(), S.get()) < 0) {
        --k;
        b = multadd(std::move(b), 10, 0);
        if (leftright) {
            mlo = multadd(std::move(mlo), 10, 0);
            mhi = multadd(std::move(mhi), 10, 0);
        }
    }
    while (cmp(b.get(), multadd(Copy(S.get()), 10, 0).get()) >= 0) {
        ++k;
        S = multadd(std::move(S), 10, 0);
    }

    int ilim = -1;  // no limit
    if (in_mode == 2 || in_mode == 4) {
        ilim = in_ndigits <= 0 ? 1 : in_ndigits;
    } else if (in_mode == 3 || in_mode == 5) {
        ilim = in_ndigits + k + 1;
        if (ilim <= 0) {
            // Nothing, or a single 1 in the last place asked for.
            if (ilim < 0 || cmp(b.get(), multadd(Copy(S.get()), 5, 0).get()) <= 0) {
                out_k = -1 - in_ndigits;
                return io_s;
            }
            *io_s++ = '1';
            out_k = k + 1;
            return io_s;
        }
    }
    if (ilim > kMostDigits) {
        ilim = kMostDigits;
    }

    char* const s0 = io_s;
    char* s = io_s;
    const bool even = (in_f & 1) == 0;
    int dig = 0;
    bool roundLast = true;
    bool atLimit = false;
    for (int i = 1;; ++i) {
        dig = quorem(b.get(), S.get());
        if (leftright) {
            // Does the text so far, or with its last digit raised, already
            // read back as v?
            const int j = cmp(b.get(), mlo.get());
            const Big delta = diff(S.get(), mhi.get());
            int j1 = delta->sign ? 1 : cmp(b.get(), delta.get());
            if (j1 == 0 && in_mode != 1 && even) {
                if (dig == 9) {
                    *s++ = '9';
                    break;
                }
                *s++ = static_cast<char>('0' + (j > 0 ? dig + 1 : dig));
                roundLast = false;
                break;
            }
            if (j < 0 || (j == 0 && in_mode != 1 && even)) {
                if (!IsZero(b.get()) && j1 > 0) {
                    b = lshift(std::move(b), 1);
                    j1 = cmp(b.get(), S.get());
                    if ((j1 > 0 || (j1 == 0 && (dig & 1))) && dig++ == 9) {
                        *s++ = '9';
                        break;
                    }
                }
                *s++ = static_cast<char>('0' + dig);
                roundLast = false;
                break;
            }
            if (j1 > 0) {
                if (dig == 9) {
                    *s++ = '9';
                    break;
                }
                *s++ = static_cast<char>('0' + dig + 1);
                roundLast = false;
                break;
            }
            *s++ = static_cast<char>('0' + dig);
            if (i == ilim) {
                atLimit = true;
                break;
            }
            b = multadd(std::move(b), 10, 0);
            mlo = multadd(std::move(mlo), 10, 0);
            mhi = multadd(std::move(mhi), 10, 0);
        } else {
            *s++ = static_cast<char>('0' + dig);
            if (IsZero(b.get())) {
                roundLast = false;
                break;
            }
            if (i >= ilim) {
                atLimit = true;
                break;
            }
            b = multadd(std::move(b), 10, 0);
        }
    }
    if (atLimit) {
        // The rest rounds the last digit asked for, half to even.
        b = lshift(std::move(b), 1);
        const int half = cmp(b.get(), S.get());
        roundLast = half > 0 || (half == 0 && (dig & 1));
        if (!roundLast) {
            while (s[-1] == '0') {
                --s;
            }
        }
    }
    if (roundLast) {
        // Raise the last digit, carrying through nines.
        while (*--s == '9') {
            if (s == s0) {
                ++k;
                *s++ = '1';
                out_k = k;
                return s;
            }
        }
        ++*s++;
    }
    out_k = k;
    return s;
}

inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this magnitude count as this magnitude.
const int kExponentCap = 19999;



// What the scanner found in a text: the number's digits and where it ends.
struct Scanned {
    bool number;             // a digit was seen
    bool negative;
    const char* end;         // after the number, or the text's start when none
    const char* first;       // the first significant digit; null when the value is 0
    const char* point;       // the decimal point, or null
    long long nd;            // significant digits, leading and trailing zeros not counted
    long long e10;           // value = digits * 10^e10
    long long lead;          // 10^(lead-1) <= value < 10^lead
};

Scanned Scan(const char* in_text)
{
    Scanned r = {false, false, in_text, nullptr, nullptr, 0, 0, 0};
    const char* p = in_text;
    while (IsBlank(*p)) {
        ++p;
    }
    if (*p == '+' || *p == '-') {
        r.negative = (*p == '-');
        ++p;
    }

    // Significand: digits with at most one point.
    const char* const digits = p;
    const char* point = nullptr;
    const char* firstNonZero = nullptr;
    const char* lastNonZero = nullptr;
    bool anyDigit = false;
    for (;; ++p) {
        const char c = *p;
        if (IsDigit(c)) {
            anyDigit = true;
            if (c != '0') {
                if (firstNonZero == nullptr) {
                    firstNonZero = p;
                }
                lastNonZero = p;
            }
        } else if (c == '.' && point == nullptr) {
            point = p;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        r.negative = false;
        return r;
    }
    r.number = true;
    const char* end = p;

    // Exponent: taken only when at least one digit follows "e" and its sign.
    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool expNegative = false;
        if (*q == '+' || *q == '-') {
            expNegative = (*q == '-');
            ++q;
        }
        if (IsDigit(*q)) {
            while (*q == '0') {
                ++q;
            }
            int significant = 0;
            long value = 0;
            for (; IsDigit(*q); ++q) {
                if (significant < 9) {
                    value = value * 10 + (*q - '0');
                }
                ++significant;
            }
            if (significant > 8 || value > kExponentCap) {
                value = kExponentCap;
            }
            exponent = expNegative ? -value : value;
            end = q;
        }
    }
    r.end = end;
    if (firstNonZero == nullptr) {
        return r;
    }

    // Positions in the digit sequence, the point not counted.
    const char* const afterDigits = (point != nullptr) ? point : p;
    auto indexOf = [&](const char* d) -> long long {
        return static_cast<long long>(d - digits) - ((point != nullptr && d > point) ? 1 : 0);
    };
    r.first = firstNonZero;
    r.point = point;
    r.nd = indexOf(lastNonZero) - indexOf(firstNonZero) + 1;
    r.e10 = exponent + (afterDigits - digits) - 1 - indexOf(lastNonZero);
    r.lead = r.nd + r.e10;
    return r;
}

// The magnitude of a scanned number that is not zero, infinity beyond the
// range and zero below it. Throws std::bad_alloc.
double Magnitude(const Scanned& in_s)
{
    if (in_s.lead >= DBL_MAX_10_EXP + 2) {
        return HUGE_VAL;
    }
    if (in_s.lead <= -324) {
        return 0.0;  // below half the smallest subnormal
    }
    return Convert(in_s.first, in_s.point, in_s.nd, static_cast<int>(in_s.e10));
}

// The float nearest the scanned number whose nearest double is in_d (finite,
// not negative), ties to even, from integers alone. Rounding in_d again is
// exact unless in_d lies on the half-way point between two floats (or on the
// edge above the largest float): only then the text itself is compared with
// that point. Throws std::bad_alloc.
float NarrowToFloat(const Scanned& in_s, double in_d)
{
    ULLong bits;
    std::memcpy(&bits, &in_d, sizeof bits);
    const int field = static_cast<int>(bits >> 52);
    const ULLong fraction = bits & (kHidden - 1);
    const ULLong m = field == 0 ? fraction : fraction | kHidden;
    const int e = field == 0 ? kMinExp : field - 1075;  // in_d = m * 2^e
    uint32_t out = 0;
    if (m != 0) {
        // Float unit: 2^(e + 29) for normal floats, 2^-149 below them.
        int shift = 29;
        if (e + 29 < -149) {
            shift = -149 - e;
        }
        if (shift <= 54) {
            const ULLong q = m >> shift;
            const ULLong rest = m & ((ULLong(1) << shift) - 1);
            const ULLong half = ULLong(1) << (shift - 1);
            bool up = rest > half;
            if (rest == half) {
                // in_d = (2j + 1) * 2^z: compare the text with it.
                ULLong odd = m;
                int z = e;
                while ((odd & 1) == 0) {
                    odd >>= 1;
                    ++z;
                }
                const Binary h = {odd >> 1, z + 1};
                const int order = CompareWithHalfway(in_s.first, in_s.point, in_s.nd,
                                                     static_cast<int>(in_s.lead), h);
                up = order > 0 || (order == 0 && (q & 1) != 0);
            }
            const ULLong rounded = q + (up ? 1 : 0);
            // Exponent field minus one, then the significand with its hidden
            // bit: a carry out of the significand moves into the exponent.
            const long long top = e + shift + 150 - 1;
            const ULLong fbits = (static_cast<ULLong>(top) << 23) + rounded;
            out = rounded < (ULLong(1) << 23) ? static_cast<uint32_t>(rounded)
                  : fbits >= 0x7F800000u ? 0x7F800000u
                                         : static_cast<uint32_t>(fbits);
        }
    }
    if (field == 0x7FF) {
        out = 0x7F800000u;
    }
    float f;
    std::memcpy(&f, &out, sizeof f);
    return f;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The value of eight digits held one a byte, each less '0', the first in the
// lowest byte. First the pairs: every even byte holds the value of its digit
// and the next (at most 99, so no byte carries into the next). Then the four
// pairs P0..P3 (even bytes 0, 2, 4, 6) meet in the top half of two products:
// P0 * 10^6 + P2 * 100 from bytes 0 and 4, P1 * 10^4 + P3 from bytes 2 and 6;
// the low halves (P0 * 100 and P1) stay below 2^32.
inline ULLong EightDigitsValue(ULLong in_t)
{
    in_t = (in_t * 10) + (in_t >> 8);
    const ULLong outer = in_t & 0x000000FF000000FFULL;
    const ULLong inner = (in_t >> 16) & 0x000000FF000000FFULL;
    return (outer * (100 + (1000000ULL << 32)) + inner * (1 + (10000ULL << 32))) >> 32;
}

inline int LowestSetByte(ULLong in_flags)
{
#if defined(__GNUC__)
    return __builtin_ctzll(in_flags) >> 3;
#else
    int n = 0;
    while ((in_flags & 0xFF) == 0) {
        in_flags >>= 8;
        ++n;
    }
    return n;
#endif
}

const ULLong kTenToThe[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
#endif

// The digits from in_p on, appended to io_w (modulo 2^64), up to the first
// byte that is not a digit or in_end; where that byte is. in_text is the
// start of the whole text. A server's double has 16 or 17 digits: read from
// 64-bit words, eight or up to the first other byte at once, they cost a
// fraction of a byte-by-byte scan. No byte outside [in_text, in_end) is read.
inline const char* ReadDigits(const char* in_text, const char* in_p, const char* in_end, ULLong& io_w)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (in_end - in_text >= 8) {
        while (in_p < in_end) {
            const ptrdiff_t left = in_end - in_p;
            ULLong v;
            if (left >= 8) {
                std::memcpy(&v, in_p, sizeof v);
            } else {
                // The text's last eight bytes, those already read shifted out:
                // zero bytes, which are no digits, come in above the rest.
                std::memcpy(&v, in_end - 8, sizeof v);
                v >>= 8 * (8 - left);
            }
            // A byte below '0' sets its top bit in the difference, one above
            // '9' in the sum; a borrow or carry starts only at a byte that is
            // no digit, so the lowest flag marks the first such byte.
            const ULLong t = v - 0x3030303030303030ULL;
            const ULLong flags = ((v + 0x4646464646464646ULL) | t) & 0x8080808080808080ULL;
            if (flags == 0) {
                io_w = io_w * kTenToThe[8] + EightDigitsValue(t);
                in_p += 8;
                continue;
            }
            const int n = LowestSetByte(flags);
            if (n > 0) {
                // The n digits moved to the top: zero bytes (digit value 0) lead.
                io_w = io_w * kTenToThe[n] + EightDigitsValue(t << (8 * (8 - n)));
                in_p += n;
            }
            return in_p;
        }
        return in_p;
    }
#else
    (void)in_text;
#endif
    for (; in_p < in_end; ++in_p) {
        const unsigned d = static_cast<unsigned char>(*in_p) - static_cast<unsigned>('0');
        if (d > 9) {
            break;
        }
        io_w = io_w * 10 + d;
    }
    return in_p;
}

}  // namespace

double talvik_strtod(const char* in_text, char** out_end)
{
    const Scanned s = Scan(in_text);
    if (out_end != nullptr) {
        *out_end = const_cast<char*>(s.end);
    }
    if (s.first == nullptr) {
        return s.negative ? -0.0 : 0.0;
    }
    double value;
    try {
        value = Magnitude(s);
    } catch (const std::bad_alloc&) {
        if (out_end != nullptr) {
            *out_end = const_cast<char*>(in_text);
        }
        errno = ENOMEM;
        return 0.0;
    }
    return s.negative ? -value : value;
}

float talvik_strtof(const char* in_text, char** out_end)
{
    const Scanned s = Scan(in_text);
    if (out_end != nullptr) {
        *out_end = const_cast<char*>(s.end);
    }
    if (s.first == nullptr) {
        return s.negative ? -0.0f : 0.0f;
    }
    float value;
    try {
        value = NarrowToFloat(s, Magnitude(s));
    } catch (const std::bad_alloc&) {
        if (out_end != nullptr) {
            *out_end = const_cast<char*>(in_text);
        }
        errno = ENOMEM;
        return 0.0f;
    }
    return s.negative ? -value : value;
}

bool talvik_strtod_plain(const char* in_text, size_t in_length, double* out_value)
{
    const char* p = in_text;
    const char* const end = in_text + in_length;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // Leading zeros are no significant digits; up to nineteen significant
    // digits always fit in 64 bits (more wrap, and the road declines them).
    const char* const digits = p;
    while (p < end && *p == '0') {
        ++p;
    }
    const char* const whole = p;
    ULLong w = 0;
    p = ReadDigits(in_text, p, end, w);
    ptrdiff_t nd = p - whole;
    bool anyDigit = p != digits;
    ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        ++p;
        const char* const fractionStart = p;
        if (nd == 0) {
            while (p < end && *p == '0') {
                ++p;
            }
        }
        const char* const significant = p;
        p = ReadDigits(in_text, p, end, w);
        fraction = p - fractionStart;
        nd += p - significant;
        anyDigit = anyDigit || p != fractionStart;
    }
    if (!anyDigit || nd > kWordDigits) {
        return false;
    }
    // The exponent the server writes for large and small doubles
    // ("1.2345678901234567e+300"): at most four digits.
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool expNegative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) {
            ++p;
        }
        int expDigits = 0;
        for (; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p) {
            if (++expDigits > 4) {
                return false;
            }
            exponent = exponent * 10 + (*p - '0');
        }
        if (expDigits == 0) {
            return false;
        }
        exponent = expNegative ? -exponent : exponent;
    }
    if (p != end) {
        return false;
    }
    double value = 0.0;
    if (w != 0) {
        // A run of zeros after the point can be longer than any exponent.
        if (fraction > kExponentCap) {
            return false;
        }
        const long e10 = exponent - static_cast<long>(fraction);
#if FLT_EVAL_METHOD == 0
        if (e10 <= 0 && e10 >= -Ten_pmax && w <= (ULLong{1} << 53) && RoundsToNearest()) {
            // w and 10^-e10 are exact: one correctly rounded division, the
            // value the general reader gives the same text.
            value = static_cast<double>(w) / tens[-e10];
        } else
#endif
        if (e10 < kFiveLow || e10 > kFiveHigh || !ProductRoad(w, static_cast<int>(e10), value)) {
            return false;
        }
    }
    *out_value = negative ? -value : value;
    return true;
}

char* talvik_unused_function(double in_value, int in_mode, int in_ndigits, int* out_decpt,
                             int* out_sign, char** out_rve)
{
    ULLong bits;
    std::memcpy(&bits, &in_value, sizeof bits);
    *out_sign = static_cast<int>(bits >> 63);
    bits &= ~(ULLong(1) << 63);
    const int biased = static_cast<int>(bits >> 52);
    const ULLong fraction = bits & (kHidden - 1);
    if (biased == 0x7FF) {
        *out_decpt = 9999;
        return nrv_alloc(fraction == 0 ? "Infinity" : "NaN", out_rve);
    }
    if (bits == 0) {
        *out_decpt = 1;
        return nrv_alloc("0", out_rve);
    }
    if (in_mode < 0 || in_mode > 9) {
        in_mode = 0;
    }
    if (in_mode > 5) {
        // Modes 6 to 9 skip a floating-point estimate this generator never makes.
        in_mode -= 4;
    }
    const ULLong f = biased == 0 ? fraction : fraction | kHidden;
    const int e = biased == 0 ? kMinExp : biased - 1075;
    const bool boundary = fraction == 0 && biased > 1;

    long long length = 20;
    if (in_mode == 2 || in_mode == 4) {
        length = in_ndigits <= 0 ? 1 : in_ndigits;
    } else if (in_mode == 3 || in_mode == 5) {
        const double magnitude = std::ldexp(static_cast<double>(f), e);
        length = static_cast<long long>(in_ndigits) + static_cast<int>(std::floor(std::log10(magnitude))) + 2;
    }
    length = std::max<long long>(1, std::min<long long>(length, kMostDigits));
    Big record = rv_alloc(static_cast<size_t>(length));
    char* const s0 = Text(record);
    int k = 0;
    char* const s = GenerateDigits(f, e, boundary, in_mode, in_ndigits, s0, k);
    *s = '\0';
    *out_decpt = k + 1;
    if (out_rve != nullptr) {
        *out_rve = s;
    }
    record.release();
    return s0;
}

void freedtoa(char* in_digits)
{
    Bfree(reinterpret_cast<Bigint*>(in_digits - offsetof(Bigint, x)));
}
