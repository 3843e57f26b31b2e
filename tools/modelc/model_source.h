#pragma once
// The readable model source and the model bytes it compiles to.
//
// One statement a line, '#' starts a comment:
//   bounds MINX MINY MINZ MAXX MAXY MAXZ
//   texture ASSET resource=NAME sampler=NAME [wrap=repeat|clamp]
//   material NAME vs=ASSET ps=ASSET [flags=HEX] [blend=N] [textures=I,J,...]
//   param NAME F F ...                (of the last material)
//   node NAME parent=NAME|- [kind=N] [pos=X,Y,Z] [rot=X,Y,Z,W] [scale=X,Y,Z] [mesh=I,J,...]
//   key NODE TIME X Y Z               (a keyframe of the node's track: the
//                                      position, identity rotation, unit scale)
//   submodel                          (the components after it form the
//                                      next sub-model; all share the nodes)
//   component material=I format=HEX   (vertex elements: position, normal,
//                                      colour, texture coordinates, tangent)
//   v VALUES...                        (one vertex of the last component:
//                                      floats, colour as four 0-255 integers)
//   tri A B C
// Nodes come parent first; the first node is the root.
#include <cstdint>
#include <string>
#include <vector>

namespace ModelSource {
// The model block's bytes, or false with a message naming the line.
bool Compile(const std::string& text, std::vector<uint8_t>& out, std::string& error);
}  // namespace ModelSource
