// Told of one event (a finished thread body, a changed INI file name).
#pragma once

namespace Talvik {
namespace Support {

class INotifiable
{
public:
    virtual ~INotifiable() {}
    virtual void Notify() = 0;
};

}  // namespace Support
}  // namespace Talvik
