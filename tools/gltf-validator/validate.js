// Validates glTF files with the Khronos glTF validator and prints, per file,
// one JSON line: the file, the counts of errors, warnings, infos and hints,
// the messages of error and warning severity, and the validator's own
// summary of what the file holds. Resources a .gltf names (its .bin, its
// pictures) are read from beside it.
//   node validate.js FILE...
// Exit code: 0 when no file has an error, 1 when one has, 2 when a file
// cannot be read.
'use strict';

const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const directory = path.dirname(file);
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 200,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.join(directory, decodeURIComponent(uri)), (error, data) => {
          if (error) reject(error.toString());
          else resolve(new Uint8Array(data));
        });
      }),
  });
  const issues = report.issues;
  return {
    file,
    errors: issues.numErrors,
    warnings: issues.numWarnings,
    infos: issues.numInfos,
    hints: issues.numHints,
    messages: issues.messages.filter((m) => m.severity <= 1),
    info: report.info,
  };
}

(async () => {
  let failed = false;
  for (const file of process.argv.slice(2)) {
    let result;
    try {
      result = await validate(file);
    } catch (error) {
      console.log(JSON.stringify({ file, failure: String(error) }));
      process.exitCode = 2;
      continue;
    }
    if (result.errors > 0) failed = true;
    console.log(JSON.stringify(result));
  }
  if (failed && process.exitCode !== 2) process.exitCode = 1;
})();
