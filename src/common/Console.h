#pragma once

#include <string>
#include <string_view>

namespace common {

// Where the engine prints the lines that also go to standard output.
class Console {
  public:
    virtual ~Console() = default;
    virtual void writeLine(std::string_view line) = 0;
};

// Writes each line to standard output, flushed so that it is seen at once.
class StandardOutputConsole : public Console {
  public:
    void writeLine(std::string_view line) override;
};

} // namespace common
