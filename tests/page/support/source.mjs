// Where the tests find the repository, and the page's own TypeScript compiled
// for node: for the tests of its pure rules and helpers, and for the walk over
// its view table.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const requireWeb = createRequire(path.join(root, 'web', 'package.json'));

// The modules of web/src named as an import there names them ('format',
// 'views/drivers/rules'), bundled into one for this run and imported.
export async function importPage(...modules) {
  const out = await requireWeb('esbuild').build({
    stdin: { contents: modules.map((m) => `export * from './${m}';`).join('\n'), resolveDir: path.join(root, 'web', 'src'), loader: 'ts' },
    bundle: true,
    format: 'esm',
    platform: 'neutral',
    write: false,
    logLevel: 'error',
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veskari-page-source-'));
  const file = path.join(dir, 'page.mjs');
  fs.writeFileSync(file, out.outputFiles[0].text);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
