// Day numbers.
#include "daynum.h"

namespace {

long long DayOf(long long in_year, int in_month, int in_day)
{
    long long y = in_year - (in_month < 2 ? 1 : 0);
    long long m = in_month;
    return ((m < 2 ? 3672 : 0) + 306 * m - 607) / 10 + 365 * y + y / 4 - y / 100 + y / 400 +
           in_day - 693902;
}

bool Leap(long long in_year)
{
    return (in_year % 4 == 0 && in_year % 100 != 0) || in_year % 400 == 0;
}

}  // namespace

int tm2day(const struct tm* in_tm)
{
    return (int)DayOf((long long)in_tm->tm_year + 1900, in_tm->tm_mon, in_tm->tm_mday);
}

void day2tm(struct tm* io_tm, int in_day)
{
    long long year = (long long)((double)((long long)in_day + 693901) / 365.2425);
    while (DayOf(year + 1, 0, 1) <= in_day)
        ++year;
    while (DayOf(year, 0, 1) > in_day)
        --year;
    static const int s_lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int yday = (int)(in_day - DayOf(year, 0, 1));
    int rest = yday;
    int month = 0;
    for (; month < 11; ++month) {
        int length = s_lengths[month] + (month == 1 && Leap(year) ? 1 : 0);
        if (rest < length)
            break;
        rest -= length;
    }
    io_tm->tm_year = (int)(year - 1900);
    io_tm->tm_mon = month;
    io_tm->tm_mday = rest + 1;
    io_tm->tm_yday = yday;
    // Day 0 is a Monday; 0 is Sunday.
    long long weekday = ((long long)in_day + 1) % 7;
    io_tm->tm_wday = (int)(weekday < 0 ? weekday + 7 : weekday);
}
