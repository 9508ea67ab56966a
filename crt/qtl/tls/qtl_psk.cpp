#include "tls/qtl_psk.h"

#include <cstring>

qtl_result qtl_psk_init(qtl_psk* psk, qtl_psk_type type) {
  QTL_ENSURE_REF_RES(psk);
  *psk = qtl_psk{};
  psk->hmac_alg = QTL_HMAC_SHA256;
  psk->type = type;
  return QTL_RESULT_OK;
}

qtl_result qtl_psk_wipe(qtl_psk* psk) {
  if (psk == nullptr) return QTL_RESULT_OK;
  QTL_TRY_RES(qtl_free(&psk->early_secret));
  QTL_TRY_RES(qtl_free(&psk->identity));
  QTL_TRY_RES(qtl_free(&psk->secret));
  QTL_TRY_RES(qtl_free(&psk->early_data_config.application_protocol));
  QTL_TRY_RES(qtl_free(&psk->early_data_config.context));
  psk->early_data_config = qtl_early_data_config{};
  return QTL_RESULT_OK;
}

qtl_result qtl_psk_parameters_init(qtl_psk_parameters* params) {
  QTL_ENSURE_REF_RES(params);
  *params = qtl_psk_parameters{};
  return qtl_array_init(&params->psk_list, sizeof(qtl_psk));
}

qtl_result qtl_psk_parameters_wipe(qtl_psk_parameters* params) {
  QTL_ENSURE_REF_RES(params);
  for (uint32_t i = 0; i < params->psk_list.len; ++i) {
    void* e = nullptr;
    QTL_TRY_RES(qtl_array_get(&params->psk_list, i, &e));
    QTL_TRY_RES(qtl_psk_wipe(static_cast<qtl_psk*>(e)));
  }
  if (params->psk_list.mem.data != nullptr) QTL_TRY_RES(qtl_free(&params->psk_list.mem));
  return qtl_psk_parameters_init(params);
}

qtl_result qtl_psk_parameters_wipe_secrets(qtl_psk_parameters* params) {
  QTL_ENSURE_REF_RES(params);
  for (uint32_t i = 0; i < params->psk_list.len; ++i) {
    void* e = nullptr;
    QTL_TRY_RES(qtl_array_get(&params->psk_list, i, &e));
    qtl_psk* psk = static_cast<qtl_psk*>(e);
    QTL_TRY_RES(qtl_free(&psk->secret));
    QTL_TRY_RES(qtl_free(&psk->early_secret));
  }
  return QTL_RESULT_OK;
}
