// IParameterSetMapper: turns the data store's parameter-set numbers into the
// application's while parameter sets execute. The statement layer's parameter
// sets implement it.
#pragma once

namespace Talvik {
namespace ODBC {

class IParameterSetMapper {
public:
    virtual ~IParameterSetMapper() {}

    // Numbers below 1 pass unchanged; a 1-based number among the sets sent to
    // the data store becomes the application's 1-based number; any other
    // becomes -2 (row unknown).
    virtual int MapDSIIParameterSetToApplicationParameterSet(int in_dsiiParamSet) const = 0;
};

}  // namespace ODBC
}  // namespace Talvik
