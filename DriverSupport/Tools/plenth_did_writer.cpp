// Writes a driver-ID file: reads plain XML (a file, or standard input for
// "-") and writes it enciphered with the build's pass phrase and salt.
//   plenth_did_writer <plain.xml|-> <out.did>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "DriverID.h"
#include "ErrorException.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <plain.xml|-> <out.did>\n";
        return 2;
    }
    std::string plain;
    if (std::string(argv[1]) == "-") {
        plain.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::cerr << "cannot open " << argv[1] << "\n";
            return 1;
        }
        plain.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string cipher;
    try {
        cipher = Talvik::DriverSupport::Impl::EncryptIDText(plain);
    } catch (const Talvik::Support::ErrorException&) {
        std::cerr << "enciphering failed\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(cipher.data(), static_cast<std::streamsize>(cipher.size()));
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
