// The export's glTF files made through tinygltf from one whole tree, as the
// export made them before it wrote them record by record: what the streamed
// files are compared with.
#pragma once

#include "ExportModel.h"

#include <memory>
#include <string>
#include <vector>

namespace Export {

// The files WriteGltf makes of model, made the old way.
bool WriteGltfTree(std::shared_ptr<const TModel> model, bool binary, const std::string& mainName,
                   std::vector<TOutputFile>& files, std::string& error);

}  // namespace Export
