#ifndef ORVIDA_IO_H
#define ORVIDA_IO_H

namespace ORVIDA
{

struct IO {
    // Fixed underlying type: any number converts to it without leaving the type's range.
    enum Type : int { String = 0, Integer = 1, Real = 2, Boolean = 3, Object = 4 };
};

} // namespace ORVIDA

#endif
