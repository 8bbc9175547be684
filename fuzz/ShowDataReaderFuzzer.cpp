// Any bytes as a program file: the reader either refuses them with a reason
// and an empty show, or reads a show that the writer writes back to the same show.
#include <cstdlib>
#include <sstream>

#include "FuzzFile.h"
#include "show/ShowDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slidesaver;
  fuzzing::InputFile file(data, size);
  const ShowReadResult result = ReadShowData(file);
  if (!result.Ok()) {
    if (!(result.Show == ShowData{}) || result.Reason.empty()) std::abort();
    return 0;
  }
  const ShowData held = WithHeldBytes(file, result.Show);
  std::ostringstream out;
  WriteShowBlock(out, held);
  const std::string again = out.str();
  fuzzing::InputFile written(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
  const ShowReadResult reread = ReadShowData(written);
  if (!reread.Ok() || !(WithHeldBytes(written, reread.Show) == held)) std::abort();
  return 0;
}
