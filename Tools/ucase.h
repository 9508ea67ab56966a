// In-place case mapping of UTF-8 text for the letters whose partner has the
// same encoded length (Latin, Greek, Cyrillic, Armenian, Georgian, Osage;
// Adlam to capitals only). Other bytes, invalid ones included, pass unchanged.
#pragma once

// Return the text; null for null.
char* utolowers(char* io_text);
char* utouppers(char* io_text);
