// Codes whose normalised glyphs cannot be told apart (size, aspect and
// position are gone by then): the model groups them as one answer and the
// accuracy figures count them as one shape.
#pragma once

namespace glyphcore {

// The shape a code stands for: 'l' for I 1 | . - _, 'o' for O 0, the lower
// case for C P S U V W X Z, ',' for ' and `; any other code itself.
inline int LookAlikeShape(int code) {
    switch (code) {
        case 'I':
        case '1':
        case '|':
        case '.':
        case '-':
        case '_':
            return 'l';
        case 'O':
        case '0':
            return 'o';
        case 'C':
        case 'P':
        case 'S':
        case 'U':
        case 'V':
        case 'W':
        case 'X':
        case 'Z':
            return code + ('a' - 'A');
        case '\'':
        case '`':
            return ',';
        default:
            return code;
    }
}

}  // namespace glyphcore
