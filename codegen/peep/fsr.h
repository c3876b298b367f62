// What the passes that set FSR anew read of its loads' operands
// (fsrsteps.cpp, fsrloop.cpp): a frame's byte and an array's address.
#pragma once

#include <string>

// The frame a file register operand names (`??_f+1` names `??_f`).
std::string fsr_frame(const std::string &reg);
// The byte offset it adds to its frame (`??_f+2+1` adds 3); -1 where it is
// not a sum of numbers.
long fsr_offset(const std::string &reg);
// A constant operand that is a number, and its value.
bool fsr_number(const std::string &operand, long *v);
// An addend of addlw as a name and a number: a number (no name), or an
// object's low byte written `low(name)` or `low(name+number)`
// (`low(number+name)`), taken as the name's low byte and the number (the
// low byte of a sum is the sum of the low bytes, modulo 256), so that the
// difference of two is a well-formed expression; false for any other.
bool fsr_addend(const std::string &operand, std::string *name, long *v);
