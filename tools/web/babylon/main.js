// A page that opens an exported scene in Babylon.js, which runs the file's
// KHR_interactivity graph itself: the check that the behaviour a .glb
// carries plays without our own page. It draws from the scene's start
// camera and answers the test through window.babylonCheck.
//   index.html?file=scene.glb
import { Engine } from '@babylonjs/core/Engines/engine';
import { Scene } from '@babylonjs/core/scene';
import { Color4 } from '@babylonjs/core/Maths/math.color';
import { Matrix, Quaternion, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { HemisphericLight } from '@babylonjs/core/Lights/hemisphericLight';
import { AppendSceneAsync } from '@babylonjs/core/Loading/sceneLoader';
import '@babylonjs/core/Culling/ray';
import '@babylonjs/core/Loading/loadingScreen';
import '@babylonjs/loaders/glTF/glTFFileLoader';
import '@babylonjs/loaders/glTF/2.0';

const check = { ready: false, failed: null, errors: [] };
window.babylonCheck = check;

async function open() {
  const file = new URLSearchParams(location.search).get('file') || 'scene.glb';
  const canvas = document.getElementById('view');
  const engine = new Engine(canvas, true, { preserveDrawingBuffer: true });
  const scene = new Scene(engine);
  scene.clearColor = new Color4(0.1, 0.1, 0.12, 1);
  let json = null;
  await AppendSceneAsync(file, scene, {
    pluginOptions: {
      gltf: {
        // Nothing plays unless the file's graph starts it.
        animationStartMode: 0,
        onParsed: (data) => { json = data.json; },
      },
    },
  });
  new HemisphericLight('fill', new Vector3(0, 1, 0), scene);
  // The start camera the export names, looking as the viewer's does.
  const startNode = json.nodes[json.scenes[0].extras.zqs.startCameraNode];
  const camera = scene.cameras.find((c) => c.parent && c.parent.name === startNode.name) || scene.cameras[0];
  scene.activeCamera = camera;
  engine.runRenderLoop(() => scene.render());

  const nodeNamed = (name) => scene.getNodes().find((n) => n.name === name && typeof n.getHierarchyBoundingVectors === 'function');
  // Where a node's geometry is centred on the canvas, in CSS pixels.
  check.screenPoint = (name) => {
    const node = nodeNamed(name);
    const { min, max } = node.getHierarchyBoundingVectors(true);
    const centre = min.add(max).scale(0.5);
    const width = engine.getRenderWidth(), height = engine.getRenderHeight();
    const point = Vector3.Project(centre, Matrix.Identity(), scene.getTransformMatrix(), camera.viewport.toGlobal(width, height));
    const rect = canvas.getBoundingClientRect();
    return [rect.left + point.x * rect.width / width, rect.top + point.y * rect.height / height];
  };
  // How far, in degrees, a node has turned from the rotation it had when
  // the page was ready.
  const rest = new Map();
  const rotationOf = (name) => {
    const node = nodeNamed(name);
    return node.rotationQuaternion ? node.rotationQuaternion.clone() : Quaternion.FromEulerVector(node.rotation);
  };
  check.turned = (name) => {
    const now = rotationOf(name);
    const before = rest.get(name);
    const dot = Math.min(1, Math.abs(Quaternion.Dot(before, now)));
    return 2 * Math.acos(dot) * 180 / Math.PI;
  };
  check.remember = (name) => rest.set(name, rotationOf(name));
  check.scaleY = (name) => nodeNamed(name).scaling.y;
  check.position = (name) => nodeNamed(name).position.asArray();
  check.interactivity = (json.extensionsUsed || []).includes('KHR_interactivity');
  await scene.whenReadyAsync();
  check.ready = true;
}

open().catch((error) => {
  check.failed = String(error && error.stack || error);
});
