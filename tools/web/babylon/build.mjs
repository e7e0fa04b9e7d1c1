// Bundles the Babylon.js check page (the npm packages the lock file pins)
// into a folder: index.html and babylon-check.js.
//   node build.mjs OUT_DIR
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node build.mjs OUT_DIR');
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });
let build;
try {
  ({ build } = await import('esbuild'));
} catch {
  console.error(`tools/web/babylon: the npm packages are not installed; run scripts/install-deps.sh (or npm ci in ${dirname(here)})`);
  process.exit(1);
}
await build({
  entryPoints: [join(here, 'main.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  legalComments: 'none',
  outfile: join(outDir, 'babylon-check.js'),
  logLevel: 'warning',
});
copyFileSync(join(here, 'index.html'), join(outDir, 'index.html'));
