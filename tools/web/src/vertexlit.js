// A material lit per vertex, as the desktop viewer's fixed-function GL
// lights its scenes: the light at each corner (ambient, plus each light's
// Lambert term within its cone) is worked out in the vertex shader and
// spread over the triangle; the fragment shader only multiplies it with the
// colour and the texture. The light terms are those of three.js's Lambert
// material, so that a scene keeps its brightness; what moves to the corners
// is where they are evaluated. On a software rasteriser that takes the
// lights out of the per-pixel work, which is most of a frame's time.
import * as THREE from 'three';

const kVertexShader = /* glsl */ `
#include <common>
#include <lights_pars_begin>

uniform mat3 mapTransform;
varying vec2 vUv;
varying vec3 vLight;

// Lambert's reflected light (the diffuse colour aside) for a surface at
// position facing normal, both in the camera's frame.
vec3 lightAt(const in vec3 position, const in vec3 normal) {
  vec3 light = getAmbientLightIrradiance(ambientLightColor);
  IncidentLight incident;
#if NUM_DIR_LIGHTS > 0
  #pragma unroll_loop_start
  for (int i = 0; i < NUM_DIR_LIGHTS; i++) {
    getDirectionalLightInfo(directionalLights[i], incident);
    light += saturate(dot(normal, incident.direction)) * incident.color;
  }
  #pragma unroll_loop_end
#endif
#if NUM_POINT_LIGHTS > 0
  #pragma unroll_loop_start
  for (int i = 0; i < NUM_POINT_LIGHTS; i++) {
    getPointLightInfo(pointLights[i], position, incident);
    light += saturate(dot(normal, incident.direction)) * incident.color;
  }
  #pragma unroll_loop_end
#endif
#if NUM_SPOT_LIGHTS > 0
  #pragma unroll_loop_start
  for (int i = 0; i < NUM_SPOT_LIGHTS; i++) {
    getSpotLightInfo(spotLights[i], position, incident);
    light += saturate(dot(normal, incident.direction)) * incident.color;
  }
  #pragma unroll_loop_end
#endif
  return light * RECIPROCAL_PI;
}

void main() {
  vUv = (mapTransform * vec3(uv, 1.0)).xy;
  vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * mvPosition;
  vLight = lightAt(mvPosition.xyz, normalize(normalMatrix * normal));
}
`;

const kFragmentShader = /* glsl */ `
uniform vec3 diffuse;
uniform vec3 emissive;
uniform float opacity;
#ifdef USE_TEXTURE
uniform sampler2D map;
#endif
varying vec2 vUv;
varying vec3 vLight;

void main() {
  vec4 colour = vec4(diffuse, opacity);
#ifdef USE_TEXTURE
  colour *= texture2D(map, vUv);
#endif
  gl_FragColor = vec4(colour.rgb * vLight + emissive, colour.a);
}
`;

// The vertex-lit counterpart of a loaded material: its colour, texture and
// emission; both sides drawn, as the viewer draws them.
export function vertexLitMaterial({ color, map = null, emissive = null, name = '' }) {
  if (map) map.updateMatrix();
  const material = new THREE.ShaderMaterial({
    name,
    lights: true,
    side: THREE.DoubleSide,
    defines: map ? { USE_TEXTURE: '' } : {},
    uniforms: THREE.UniformsUtils.merge([
      THREE.UniformsLib.lights,
      {
        diffuse: { value: new THREE.Color() },
        emissive: { value: new THREE.Color() },
        opacity: { value: 1 },
        mapTransform: { value: new THREE.Matrix3() },
      },
    ]),
    vertexShader: kVertexShader,
    fragmentShader: kFragmentShader,
  });
  // Set after the merge, which would copy them: the texture stays shared.
  material.uniforms.diffuse.value.copy(color);
  if (emissive) material.uniforms.emissive.value.copy(emissive);
  material.uniforms.map = { value: map };
  if (map) material.uniforms.mapTransform.value.copy(map.matrix);
  return material;
}
