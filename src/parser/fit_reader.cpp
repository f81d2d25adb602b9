#include "parser/fit_reader.h"

namespace km {

Result<Track> read_fit(std::string_view) { return AppError::parse("Invalid FIT file: reader not available"); }

}  // namespace km
