// Generated number texts for the differential tests.
#pragma once

#include <random>
#include <string>

namespace conv_test {

// Number-like text: sign, digits, point, fraction, exponent, blanks, and now
// and then a stray character.
inline std::string NumberText(std::mt19937& io_random, bool in_exponent, int in_maxDigits)
{
    auto pick = [&](int n) { return static_cast<int>(io_random() % static_cast<unsigned>(n)); };
    std::string s;
    if (pick(4) == 0)
        s.append(static_cast<size_t>(pick(3)), ' ');
    const int sign = pick(5);
    if (sign == 0)
        s += '-';
    else if (sign == 1)
        s += '+';
    const int digits = pick(in_maxDigits + 1);
    for (int i = 0; i < digits; ++i)
        s += static_cast<char>('0' + (i == 0 && pick(3) ? 1 + pick(9) : pick(10)));
    if (pick(3) == 0) {
        s += '.';
        for (int i = pick(8); i > 0; --i)
            s += static_cast<char>('0' + pick(10));
    }
    if (in_exponent && pick(5) == 0) {
        s += pick(2) ? 'e' : 'E';
        if (pick(2))
            s += pick(2) ? '-' : '+';
        for (int i = pick(3); i > 0; --i)
            s += static_cast<char>('0' + pick(10));
    }
    if (pick(40) == 0) {
        // The character is drawn before its place: named steps, since the
        // order in which a call's arguments are evaluated differs by compiler.
        const char stray = "x. \t-"[pick(5)];
        const size_t at = static_cast<size_t>(pick(static_cast<int>(s.size()) + 1));
        s.insert(at, 1, stray);
    }
    if (pick(4) == 0)
        s.append(static_cast<size_t>(pick(3)), ' ');
    return s;
}

}  // namespace conv_test
