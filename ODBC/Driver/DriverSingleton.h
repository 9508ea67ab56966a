// DriverSingleton: the holder of the process's Driver. It creates the driver
// on first use and never deletes it: the driver is taken out and destroyed
// by whoever frees the last environment.
#pragma once

#include "Driver.h"
#include "ThreadSafeLazy.h"

namespace Talvik {
namespace ODBC {

class DriverSingleton
    : public Support::ThreadSafeLazy<Driver, DriverSingleton, Support::NonDeleter<Driver>> {
public:
    bool HasInstance();
    // The published pointer itself, for Driver's inline reads.
    const std::atomic<Driver*>* Published() const { return &m_instance; }
    // The driver, leaving the holder empty; stops the process when there is none.
    Driver* TakeInstance();

protected:
    Driver* DoCreateInstance() override;
};

}  // namespace ODBC
}  // namespace Talvik
