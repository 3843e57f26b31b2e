#pragma once
// Text source of a compiled entity file (".centsrc"):
//   # comment
//   entity NAME [SECOND [THIRD]]
//     component ASSET_PATH COMPONENT_NAME TAG
//     entity ...      (a child)
//     end
//   end
// Tokens are separated by blanks; "double quotes" keep blanks, "" is empty.
#include "storage/asset/cent_format.h"

#include <string>

bool ParseEntitySource(const std::string& text, Cent::SSourceNode& root, std::string& error);
