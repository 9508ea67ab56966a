// CRC-32 (IEEE 802.3) and CRC-32C (Castagnoli), reflected, with running
// values: crc(b, crc(a, 0)) == crc(a followed by b, 0).
#pragma once

#include <stdint.h>

// A length of 0 or less gives the previous value back.
uint32_t zyl_checksums_crc32(const uint8_t* input, int length, uint32_t previous_crc32);
uint32_t zyl_checksums_crc32c(const uint8_t* input, int length, uint32_t previous_crc32c);

// The table-driven implementations (slicing by 16).
uint32_t zyl_checksums_crc32_sw(const uint8_t* input, int length, uint32_t previous_crc32);
uint32_t zyl_checksums_crc32c_sw(const uint8_t* input, int length, uint32_t previous_crc32c);

// The hardware entry points; they run the table code on every build.
uint32_t zyl_checksums_crc32_hw(const uint8_t* input, int length, uint32_t previous_crc32);
uint32_t zyl_checksums_crc32c_hw(const uint8_t* input, int length, uint32_t previous_crc32c);
