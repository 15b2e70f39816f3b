// mkwinapi: builds the viewer's data file winapi.dat from its text list.
//
//   mkwinapi LIST OUTPUT
//
// The file is written beside OUTPUT under a temporary name and renamed into
// place, so a failed build never leaves half a data file behind.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>

#include "apiviewer/tools/api_list.h"

int main(int argc, char** argv) {
  constexpr char kUsage[] =
      "usage: mkwinapi LIST OUTPUT\n"
      "Builds the viewer's data file OUTPUT from the text list LIST.\n";
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::cerr << kUsage;
    return 2;
  }
  const std::string list_path = argv[1];
  const std::string out_path = argv[2];
  std::ifstream list(list_path);
  if (!list) {
    std::cerr << "mkwinapi: cannot open " << list_path << "\n";
    return 1;
  }
  try {
    const auto records = fennick::ParseApiList(list);
    const std::string temp = out_path + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      for (const auto& r : records) {
        out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
      }
      out.close();
      if (!out) {
        std::cerr << "mkwinapi: cannot write " << temp << "\n";
        std::remove(temp.c_str());
        return 1;
      }
    }
    if (std::rename(temp.c_str(), out_path.c_str()) != 0) {
      std::perror(("mkwinapi: cannot rename " + temp).c_str());
      std::remove(temp.c_str());
      return 1;
    }
  } catch (const fennick::ApiListError& e) {
    std::cerr << "mkwinapi: " << list_path << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
