// Day numbers: signed days from 1900-01-01 (day 0) in the proleptic
// Gregorian calendar; 1970-01-01 is day 25567.
#pragma once

#include <ctime>

// Uses the year, month and day of month as they stand (no normalisation).
int tm2day(const struct tm* in_tm);
// Sets the year, month, day of month, day of year and weekday; the time of
// day is left alone.
void day2tm(struct tm* io_tm, int in_day);
