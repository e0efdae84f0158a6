"""Programs and what feeds them: the lit, physically based and unlit programs,
lights, colour maps and their lookup textures."""
