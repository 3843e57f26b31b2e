// sbnkc: the sound-bank compiler.
//
//   sbnkc SOURCE OUTPUT   compile bank source text (.sbk) into a bank
//   sbnkc --check BANK    read a bank back and print what it holds
//
// The source format is described with CompileBankSource in
// platform/sound/bank_format.cpp; the bank format in bank_format.h. The
// output is written to a temporary file and renamed.
#include "platform/sound/bank_format.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

bool ReadWholeFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: sbnkc SOURCE OUTPUT\n       sbnkc --check BANK\n";
        return 2;
    }
    std::string text;
    if (std::string(argv[1]) == "--check") {
        if (!ReadWholeFile(argv[2], text)) return std::cerr << "sbnkc: cannot read " << argv[2] << "\n", 1;
        Snd::SBankData b;
        std::string why;
        if (!Snd::ReadBank(reinterpret_cast<const u8*>(text.data()), text.size(), b, why))
            return std::cerr << "sbnkc: " << argv[2] << ": " << why << "\n", 1;
        std::printf("bank 0x%08X: %zu media, %zu sounds, %zu switches, %zu events, %zu dialogues, %zu parameters\n",
                    b.uBankId, b.media.size(), b.sounds.size(), b.switches.size(), b.events.size(), b.dialogues.size(),
                    b.params.size());
        return 0;
    }
    if (!ReadWholeFile(argv[1], text)) return std::cerr << "sbnkc: cannot read " << argv[1] << "\n", 1;
    Snd::SBankData bank;
    std::string error;
    if (!Snd::CompileBankSource(text, bank, error)) return std::cerr << argv[1] << ": " << error << "\n", 1;
    const std::vector<u8> bytes = Snd::WriteBank(bank);
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return std::cerr << "sbnkc: cannot write " << tmp << "\n", 1;
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) return std::cerr << "sbnkc: cannot rename to " << argv[2] << "\n", 1;
    return 0;
}
