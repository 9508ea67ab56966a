// Base64 and key-value lists.
#include "b64.h"

#include <cstring>

#include "tool.h"

const char b64_chr[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

unsigned int Value(unsigned char in_c)
{
    if (in_c >= 'A' && in_c <= 'Z')
        return in_c - 'A';
    if (in_c >= 'a' && in_c <= 'z')
        return in_c - 'a' + 26;
    if (in_c >= '0' && in_c <= '9')
        return in_c - '0' + 52;
    if (in_c == '+')
        return 62;
    if (in_c == '/')
        return 63;
    if (in_c == '=')
        return 64;
    return 0;
}

bool IsBlank(char in_c)
{
    return in_c == ' ' || in_c == '\f' || in_c == '\n' || in_c == '\r' || in_c == '\t' ||
           in_c == '\v';
}

}  // namespace

unsigned int b64e_size(unsigned int in_n) { return 4 * ((in_n + 2) / 3); }

unsigned int b64d_size(unsigned int in_n) { return (unsigned int)((3ull * in_n) / 4); }

unsigned int b64_encode(const unsigned char* in_bytes, unsigned int in_length, char* out_text)
{
    char* out = out_text;
    unsigned int i = 0;
    for (; i + 3 <= in_length; i += 3) {
        unsigned int a = in_bytes[i], b = in_bytes[i + 1], c = in_bytes[i + 2];
        *out++ = b64_chr[a >> 2];
        *out++ = b64_chr[((a & 3) << 4) | (b >> 4)];
        *out++ = b64_chr[((b & 15) << 2) | (c >> 6)];
        *out++ = b64_chr[c & 63];
    }
    if (in_length - i == 1) {
        unsigned int a = in_bytes[i];
        *out++ = b64_chr[a >> 2];
        *out++ = b64_chr[(a & 3) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (in_length - i == 2) {
        unsigned int a = in_bytes[i], b = in_bytes[i + 1];
        *out++ = b64_chr[a >> 2];
        *out++ = b64_chr[((a & 3) << 4) | (b >> 4)];
        *out++ = b64_chr[(b & 15) << 2];
        *out++ = '=';
    }
    *out = '\0';
    return (unsigned int)(out - out_text);
}

unsigned int b64_decode(const char* in_text, unsigned int in_length, unsigned char* out_bytes)
{
    unsigned char* out = out_bytes;
    for (unsigned int i = 0; i + 4 <= in_length; i += 4) {
        unsigned int a = Value((unsigned char)in_text[i]), b = Value((unsigned char)in_text[i + 1]);
        unsigned int c = Value((unsigned char)in_text[i + 2]), d = Value((unsigned char)in_text[i + 3]);
        *out++ = (unsigned char)((a * 4) % 256 + (b / 16) % 4);
        if (c == 64)
            continue;
        *out++ = (unsigned char)((b * 16) % 256 + (c / 4) % 16);
        if (d == 64)
            continue;
        *out++ = (unsigned char)((c * 64 + d) % 256);
    }
    return (unsigned int)(out - out_bytes);
}

keyval_s keyval(const char* in_list, const char* in_key)
{
    size_t keyLength = strlen(in_key);
    const char* p = in_list;
    while (*p) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        if (strncmp(p, in_key, keyLength) == 0 && p[keyLength] == '=') {
            const char* value = p + keyLength + 1;
            const char* end = value;
            while (*end && !IsBlank(*end))
                ++end;
            return keyval_s{value, (int)(end - value)};
        }
        while (*p && !IsBlank(*p))
            ++p;
    }
    return keyval_s{nullptr, -1};
}

void keyadd(char* io_list, const char* in_key, const char* in_value, unsigned int in_size)
{
    size_t used = strlen(io_list);
    size_t keyLength = strlen(in_key), valueLength = strlen(in_value);
    size_t blank = used ? 1 : 0;
    TOOL_ASSERT_TEXT((unsigned long long)used + blank + keyLength + 1 + valueLength + 1 <= in_size,
                     "strlen(str) + sizeof' ' + strlen(key) + sizeof'=' + strlen(val) + "
                     "sizeof'\\0'");
    char* p = io_list + used;
    if (blank)
        *p++ = ' ';
    memcpy(p, in_key, keyLength);
    p += keyLength;
    *p++ = '=';
    memcpy(p, in_value, valueLength + 1);
}

void keydel(char* io_list, const char* in_key)
{
    keyval_s found = keyval(io_list, in_key);
    if (!found.value)
        return;
    char* start = const_cast<char*>(found.value) - strlen(in_key) - 1;
    char* rest = const_cast<char*>(found.value) + found.length;
    memmove(start, rest, strlen(rest) + 1);
}

int cmpval(valvec in_a, valvec in_b)
{
    if (in_a.leng < 0 || in_b.leng < 0)
        return (in_a.leng < 0) - (in_b.leng < 0);
    int shorter = in_a.leng < in_b.leng ? in_a.leng : in_b.leng;
    int rc = shorter ? memcmp(in_a.data, in_b.data, (size_t)shorter) : 0;
    return rc ? rc : in_a.leng - in_b.leng;
}
