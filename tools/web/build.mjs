// Bundles the page from its sources and the npm packages the lock file pins
// (three.js through esbuild) and writes the page's files into a folder, and
// a C++ source that holds them for `zqs web`.
//   node build.mjs OUT_DIR OUT.cpp
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [outDir, outCpp] = process.argv.slice(2);
if (!outDir || !outCpp) {
  console.error('usage: node build.mjs OUT_DIR OUT.cpp');
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });

let build;
try {
  ({ build } = await import('esbuild'));
  await import('three');
} catch {
  console.error(`tools/web: the page's npm packages are not installed; run scripts/install-deps.sh (or npm ci in ${here})`);
  process.exit(1);
}

await build({
  entryPoints: [join(here, 'src', 'main.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  charset: 'ascii',
  legalComments: 'none',
  outfile: join(outDir, 'nadro-web.js'),
  logLevel: 'warning',
});

const files = [
  ['index.html', readFileSync(join(here, 'page', 'index.html'))],
  ['nadro-web.css', readFileSync(join(here, 'page', 'nadro-web.css'))],
  ['nadro-web.js', readFileSync(join(outDir, 'nadro-web.js'))],
];
for (const [name, bytes] of files) writeFileSync(join(outDir, name), bytes);

// Each file as decimal byte values: any byte is safe, and the compiler reads
// a million of them in a second or two.
let cpp = '// Written by tools/web/build.mjs from the page\'s sources: do not edit.\n';
cpp += '#include "WebPage.h"\n\nnamespace Web {\nnamespace {\n';
files.forEach(([, bytes], i) => {
  cpp += `const unsigned char kFile${i}[] = {`;
  for (let k = 0; k < bytes.length; k++) cpp += (k % 40 === 0 ? '\n' : '') + bytes[k] + ',';
  cpp += '0};\n';
});
cpp += '}  // namespace\n\nconst std::vector<TPageFile>& PageFiles() {\n  static const std::vector<TPageFile> files{\n';
files.forEach(([name, bytes], i) => {
  cpp += `      {"${name}", kFile${i}, ${bytes.length}},\n`;
});
cpp += '  };\n  return files;\n}\n\n}  // namespace Web\n';
writeFileSync(outCpp, cpp);
