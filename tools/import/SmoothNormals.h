// The import's own passes over a read model's meshes, in place of two of
// Assimp's post-processing steps whose results the import keeps: smooth
// normals split at a crease angle (aiProcess_GenSmoothNormals) and the
// welding of identical vertices (aiProcess_JoinIdenticalVertices). Each
// gives what the step gives, value for value and in the same order, at a
// fraction of its cost on large models.
#pragma once

struct aiMesh;

// Gives mesh, when it has no normals and holds triangles or polygons, a
// normal per vertex: the face normals of the vertices at its position
// (within the mesh's position tolerance) whose angle to its own face's
// normal is at most creaseDegrees (below 175), averaged. Vertices of points
// and lines get NaN normals, as Assimp gives them. The mesh must be in
// Assimp's verbose form (no vertex shared by two faces).
void GenerateSmoothNormals(aiMesh& mesh, float creaseDegrees);

// Joins the vertices of mesh that agree in every channel (position,
// normal, tangents, texture coordinates and colours, each within 1e-5),
// keeping the first of each in order of first appearance; faces, bone
// weights (those of joined vertices are dropped) and morph targets follow.
// Vertices no face uses are dropped. Safe for any mesh whose faces index
// its vertices.
void JoinIdenticalVertices(aiMesh& mesh);
