// The small row icons of the result lists, one per file category code (0..16), drawn here.
#pragma once
#include <QIcon>

namespace prowl {

inline constexpr int kCategoryIconCount = 17;
// The icon of a category code; codes outside 0..16 get the icon of 16 ("other").
const QIcon& CategoryIcon(int code);

}  // namespace prowl
