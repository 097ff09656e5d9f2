// The data source's exception family. Capability code throws the two leaf
// classes; dispatch catches them as CapabilityException and answers
// TWCC_BADVALUE, the entry answers everything else.
#pragma once

#include <exception>

namespace Twain {

class Exception : public std::exception {
public:
    const char* what() const noexcept override { return "General TWAIN error."; }
};

class CapabilityException : public Exception {
public:
    const char* what() const noexcept override { return "Capability handling error."; }
};

// A container of a type the operation does not accept (or, in our readers, one
// whose bytes do not hold what its header claims).
class ContainerException : public CapabilityException {
public:
    const char* what() const noexcept override { return "Unexpected container."; }
};

// A record without a container handle.
class DataException : public CapabilityException {
public:
    const char* what() const noexcept override { return "No data."; }
};

}  // namespace Twain
