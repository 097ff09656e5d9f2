// Codes whose normalised glyphs cannot be told apart (size, aspect and
// position are gone by then): the model groups them as one answer and the
// accuracy figures count them as one shape.
#pragma once

namespace glyphcore {

// The shape a code stands for: 'l' for I 1 | and the solid marks and ticks
// . - _ ' ` , (a bar, a dot or a straight quote fills the map alike; the
// recogniser tells them apart by their place in the line), 'o' for O 0, the
// lower case for C P S U V W X Z; any other code itself.
inline int LookAlikeShape(int code) {
    switch (code) {
        case 'I':
        case '1':
        case '|':
        case '.':
        case '-':
        case '_':
        case '\'':
        case '`':
        case ',':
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
        default:
            return code;
    }
}

}  // namespace glyphcore
