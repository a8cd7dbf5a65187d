// The page's lint: ESLint's recommended rules and typescript-eslint's, short
// functions, and views that stay apart.
// typescript-eslint reads the compiler through the JavaScript API that
// TypeScript 7 no longer has, so its packages (and ts-api-utils) get TypeScript
// 6's API from @typescript/typescript6, while 7 checks and builds the page.
import Module from 'node:module';

const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, parent, ...rest) {
  const from = parent?.filename ?? '';
  if (request === 'typescript' && /[\\/]node_modules[\\/](@typescript-eslint|typescript-eslint|ts-api-utils)[\\/]/.test(from)) {
    request = '@typescript/typescript6';
  }
  return resolve.call(this, request, parent, ...rest);
};

const { default: js } = await import('@eslint/js');
const { default: tseslint } = await import('typescript-eslint');

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  { files: ['*.mjs'], languageOptions: { globals: { process: 'readonly', console: 'readonly', URL: 'readonly' } } },
  // A function past this is split into its steps, each read on its own.
  { files: ['src/**/*.ts'], rules: { 'max-lines-per-function': ['error', { max: 120, skipBlankLines: true, skipComments: true }] } },
  // A view reaches another only through navigate(); what two views share lives
  // outside src/views/. A view's files sit side by side in its folder, so an
  // import that starts with one "../" leaves it for another view's.
  {
    files: ['src/views/**/*.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ regex: '^\\.\\./(?!\\.\\./)|(^|/)views/', message: 'A view imports no other view; move what both need out of src/views/.' }] },
      ],
    },
  },
);
