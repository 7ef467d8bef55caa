// Shows a text file line by line, optionally stopping every 24 lines with a prompt.
#pragma once

#include <string_view>

// A file that cannot be opened shows nothing.
void DoorShowFile(std::string_view file_name, bool paged);
