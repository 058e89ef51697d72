// Values that templates compute with. (Placeholder until the value model
// lands.)
#ifndef TPLFORGE_GOTEMPLATE_VALUE_H_
#define TPLFORGE_GOTEMPLATE_VALUE_H_

namespace gotemplate {

class Value {};

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_VALUE_H_
