// Texts and sprites in the world.
#include "platform/ui/world_space.h"

namespace bf {

// The strings are the registered names and stand apart from the members: renaming a member in C++
// leaves them as they are.
void TextMesh::Bind(TypeBuilder<TextMesh>& t) {
    t.base<Behaviour>()
        .field("text", &TextMesh::text)
        .field("color", &TextMesh::color)
        .field("characterSize", &TextMesh::characterSize)
        .field("anchor", &TextMesh::anchor)
        .field("sortingOrder", &TextMesh::sortingOrder);
}

// `sprite` goes through Serializer<Sprite>, so an atlas sprite appears as its name.
void SpriteRenderer::Bind(TypeBuilder<SpriteRenderer>& t) {
    t.base<Behaviour>()
        .field("sprite", &SpriteRenderer::sprite)
        .field("color", &SpriteRenderer::color)
        .field("sortingOrder", &SpriteRenderer::sortingOrder)
        .field("flipX", &SpriteRenderer::flipX);
}

}  // namespace bf
