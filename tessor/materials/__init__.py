"""Tessor's materials: the programs objects are drawn with and what feeds
them.

- `shader_source`: the attribute-location table and the builder every
  program's GLSL comes from;
- `surface`, `color_source`, `lights`: the pieces programs share (world-space
  position and normal; the colour sources and alpha; the lights);
- `lit`: `lit_program()`, Blinn-Phong; `pbr`: `pbr_program()`, metallic-roughness;
  `unlit`: `unlit_program()`, the colour sources alone;
- `colormaps`: colour maps from cmap, as colours and as lookup textures;
  `scalars`: `set_scalars()`, the colour source that reads a map per pixel;
- `program`: linking and `set_uniforms`.

Users import these from `tessor` itself (`tessor.lit_program`,
`tessor.PointLight`, ...); the modules here are for the people who maintain
them.
"""
