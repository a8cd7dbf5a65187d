// The fixtures' answers and the page's calls against the schemas in schema/,
// the one definition of what the program takes and answers: a fixture the
// program could not send, or a call it would refuse, fails the test.
import fs from 'node:fs';
import path from 'node:path';
import { requireWeb, root } from './source.mjs';

const Ajv = requireWeb('ajv').default;

const dir = path.join(root, 'schema');
// Strict, but an argument list may end in optional arguments, which a strict tuple forbids.
const ajv = new Ajv({ allErrors: true, strict: true, strictTuples: false });
const fileOf = new Map(); // operation → schema file
const eventRef = new Map(); // event → schema of its payload
for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.json')).sort()) {
  const schema = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
  ajv.addSchema(schema);
  for (const name of Object.keys(schema.properties ?? {})) fileOf.set(name, file);
  for (const name of Object.keys(schema.$defs?.Events?.properties ?? {})) eventRef.set(name, `${file}#/$defs/Events/properties/${name}`);
}

const compiled = new Map();
function validator(ref) {
  if (!compiled.has(ref)) compiled.set(ref, ajv.compile({ $ref: ref }));
  return compiled.get(ref);
}
// All at once, so that a schema ajv refuses fails on loading, not inside a
// handler of the page's traffic.
for (const [name, file] of fileOf) {
  validator(`${file}#/properties/${name}`);
  validator(`${file}#/$defs/Arguments/properties/${name}`);
}
for (const ref of eventRef.values()) validator(ref);

function findProblems(what, ref, value) {
  const check = validator(ref);
  if (check(value)) return [];
  return check.errors.map((e) => {
    const extra = e.params?.additionalProperty ?? e.params?.missingProperty;
    const where = `${what} at ${e.instancePath || '/'}`;
    return `${where}: ${e.message}${extra && e.keyword === 'additionalProperties' ? ` "${extra}"` : ''} (${ref})`;
  });
}

// Each way `value` is not what operation `name` answers, as
// "<name> at <JSON pointer>: <what is wrong> (<schema>)"; empty when it is.
export function answerProblems(name, value) {
  const file = fileOf.get(name);
  if (!file) return [`${name}: no operation of that name in schema/`];
  return findProblems(name, `${file}#/properties/${name}`, value);
}

// The same for the arguments the page sends with a call of `name`.
export function argumentProblems(name, args) {
  const file = fileOf.get(name);
  if (!file) return [`${name}: no operation of that name in schema/`];
  return findProblems(`${name} arguments`, `${file}#/$defs/Arguments/properties/${name}`, args);
}

// The same for the payload of event `name`.
export function eventProblems(name, payload) {
  const ref = eventRef.get(name);
  if (!ref) return [`${name}: no event of that name`];
  return findProblems(name, ref, payload);
}

// Holds the real program's answers to the same schemas: each call the page
// makes that the program answers is checked, and what does not match goes
// into `problems` (the test asserts that list is empty).
export function watchAnswers(page, problems) {
  page.on('response', async (r) => {
    const url = new URL(r.url());
    if (!url.pathname.startsWith('/api/') || url.pathname === '/api/events' || r.status() !== 200) return;
    const name = decodeURIComponent(url.pathname.slice(5));
    let body;
    try {
      body = JSON.parse(await r.text());
    } catch {
      return; // the page went away before the answer was read
    }
    problems.push(...argumentProblems(name, JSON.parse(r.request().postData() || '[]')), ...answerProblems(name, body));
  });
}
